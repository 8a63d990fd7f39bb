/*
 * Turns the settings' text for a panel's size, pins and keys into the structs of PanelConfig.h,
 * and answers questions about a finished geometry or pin map. The size, pin and key parsers share
 * the small text helpers at the top; each builds its result in a local and copies it to the
 * caller's object only on success, so a refused text leaves the old value intact.
 * CompletePanelPins comes after both size and pins are known, since it checks one against the
 * other and may fill in e2.
 */
#include "panel/PanelConfig.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// In two-line mode each line holds 40 cells (0x00-0x27 and 0x40-0x67); a
// controller with four rows keeps rows 2 and 3 behind rows 0 and 1.
const int kLineCells = 40;
const BYTE kSecondLine = 0x40;

// The pin rows are initialised by position: data, rs, e, e2, rw, backlight, active-low. RS comes
// before E, so lcdproc's 0x20 is RS and its 0x10 is E.
const struct {
    const char* pszName;
    PanelPins pins;
} kPresets[] = {
    // Tavik's own: DB4-DB7 on pins 0-3, RS on 4, E on 5.
    {"tavik", PanelPins()},
    // LCDproc's FTDI connection: E 0x10, RS 0x20, RW 0x40, backlight 0x80.
    {"lcdproc", {{0x01, 0x02, 0x04, 0x08}, 0x20, 0x10, 0, 0x40, 0x80, false}},
    // An FT245R board: E 0x10, RW 0x20, RS 0x40.
    {"ft245r", {{0x01, 0x02, 0x04, 0x08}, 0x40, 0x10, 0, 0x20, 0, false}},
};

// Folds only A-Z, so the result does not depend on the locale.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The two-character limit keeps the sum from overflowing and also refuses "007". Signs and inner
// blanks fail the digit test. value may already be overwritten when the result is false.
bool ParseNumber(std::string_view text, int nMax, int& value) {
    if (text.empty() || text.size() > 2) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= nMax;
}

// The words of text, split at blanks and commas.
template <typename Fn>
bool ForEachWord(std::string_view text, Fn fn) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',') ++j;
        // Trailing separators leave an empty stretch here, which is skipped. The first word fn
        // refuses ends the walk; a text without words returns true with fn never called.
        if (j > i && !fn(text.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

}  // namespace

// Controller numbers count from 0, so the highest one in use plus 1 is the count: 40x4 has rows on
// 0, 0, 1, 1, which gives 2. Entries past nRows are not looked at.
int PanelGeometry::Controllers() const {
    int n = 1;
    for (int r = 0; r < nRows; ++r)
        if (rowController[r] + 1 > n) n = rowController[r] + 1;
    return n;
}

// No range check: nRow indexes rowStart directly, so the caller keeps it within the panel. On a
// split 16x1, column 7 is at 0x07 and column 8 at 0x00 + 0x40 + 0 = 0x40.
BYTE PanelGeometry::Address(int nCol, int nRow) const {
    if (nSplitColumn > 0 && nCol >= nSplitColumn)
        return static_cast<BYTE>(rowStart[nRow] + kSecondLine + (nCol - nSplitColumn));
    return static_cast<BYTE>(rowStart[nRow] + nCol);
}

// An unwired line is 0 and adds nothing; the default pins give 0x0F | 0x10 | 0x20 = 0x3F.
BYTE PanelPins::Outputs() const {
    BYTE n = static_cast<BYTE>(rs | e | e2 | rw | backlight);
    for (BYTE d : data) n = static_cast<BYTE>(n | d);
    return n;
}

// Compares field by field, so a field added to any of these structs must be added here too, or a
// change in it goes unnoticed. The row arrays are compared whole, including entries past nRows.
bool operator==(const PanelConfig& a, const PanelConfig& b) {
    const PanelGeometry& g = a.geometry;
    const PanelGeometry& h = b.geometry;
    const PanelPins& p = a.pins;
    const PanelPins& q = b.pins;
    return g.nColumns == h.nColumns && g.nRows == h.nRows &&
           std::equal(std::begin(g.rowStart), std::end(g.rowStart), std::begin(h.rowStart)) &&
           std::equal(std::begin(g.rowController), std::end(g.rowController),
                      std::begin(h.rowController)) &&
           g.nSplitColumn == h.nSplitColumn && g.bTwoLineMode == h.bTwoLineMode &&
           std::equal(std::begin(p.data), std::end(p.data), std::begin(q.data)) && p.rs == q.rs &&
           p.e == q.e && p.e2 == q.e2 && p.rw == q.rw && p.backlight == q.backlight &&
           p.bBacklightActiveLow == q.bBacklightActiveLow &&
           std::equal(std::begin(a.keys.line), std::end(a.keys.line), std::begin(b.keys.line)) &&
           a.bBacklightOn == b.bBacklightOn && a.bExplicitSetUp == b.bExplicitSetUp;
}

bool ParsePanelSize(std::string_view text, bool bPlainOneRow, PanelGeometry& geometry) {
    text = Trimmed(text);
    const size_t x = text.find_first_of("xX");
    int nColumns = 0, nRows = 0;
    if (x == std::string_view::npos ||
        !ParseNumber(text.substr(0, x), PANEL_MAX_COLUMNS, nColumns) ||
        !ParseNumber(text.substr(x + 1), PANEL_MAX_ROWS, nRows) || nColumns < 1 || nRows < 1) {
        return false;
    }
    PanelGeometry g;
    g.nColumns = nColumns;
    g.nRows = nRows;
    g.nSplitColumn = 0;
    g.bTwoLineMode = true;
    // Clears the defaults, among them row 1's 0x40, so that unused rows are 0 and equal sizes
    // compare equal.
    for (int r = 0; r < PANEL_MAX_ROWS; ++r) {
        g.rowStart[r] = 0;
        g.rowController[r] = 0;
    }
    // The split panel stays in two-line mode because its right half starts at 0x40.
    if (nRows == 1) {
        // The common 16x1 is an 8x2 behind the glass.
        if (nColumns == 16 && !bPlainOneRow)
            g.nSplitColumn = 8;
        else
            g.bTwoLineMode = false;
    } else if (nRows == 4 && nColumns > kLineCells / 2) {
        // Two controllers of two rows each.
        if (nColumns != kLineCells) return false;
        // Rows 2 and 3 repeat the addresses of rows 0 and 1; only rowController tells them apart.
        g.rowStart[1] = g.rowStart[3] = kSecondLine;
        g.rowController[2] = g.rowController[3] = 1;
    } else {
        // Row 2 shares a 40-cell line with row 0, so each can have at most 20 cells. Four rows
        // were sorted out above; this catches three, such as 24x3.
        if (nRows > 2 && nColumns > kLineCells / 2) return false;
        // For 20x4 this gives 0x00, 0x40, 0x14 and 0x54.
        for (int r = 0; r < nRows; ++r)
            g.rowStart[r] = static_cast<BYTE>((r % 2) * kSecondLine + (r / 2) * nColumns);
    }
    geometry = g;
    return true;
}

std::string PanelSizeText(const PanelGeometry& geometry) {
    return std::to_string(geometry.nColumns) + "x" + std::to_string(geometry.nRows);
}

std::string PanelPinPresets() {
    std::string list;
    for (const auto& preset : kPresets) {
        if (!list.empty()) list += ", ";
        list += preset.pszName;
    }
    return list;
}

bool ParsePanelPins(std::string_view text, PanelPins& pins, std::string& error) {
    text = Trimmed(text);
    for (const auto& preset : kPresets) {
        if (SameName(text, preset.pszName)) {
            pins = preset.pins;
            return true;
        }
    }
    // Runs parallel to targets below, index for index. The first six are the lines that must be
    // wired, which the last loop relies on.
    static const char* const kLines[] = {"db4", "db5", "db6", "db7",      "rs",
                                         "e",   "e2",  "rw",  "backlight"};
    PanelPins p;
    BYTE* const targets[] = {&p.data[0], &p.data[1], &p.data[2], &p.data[3],  &p.rs,
                             &p.e,       &p.e2,      &p.rw,      &p.backlight};
    // A new PanelPins holds the default wiring; cleared, 0 can mean "not given yet" for the
    // duplicate and missing-line checks.
    for (BYTE* t : targets) *t = 0;
    p.bBacklightActiveLow = false;
    BYTE used = 0;
    const bool bParsed = ForEachWord(text, [&](std::string_view word) {
        const size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            error = "\"" + std::string(word) + "\" is no preset (" + PanelPinPresets() +
                    ") and no LINE=PIN";
            return false;
        }
        const std::string_view line = word.substr(0, eq);
        std::string_view pin = word.substr(eq + 1);
        size_t n = 0;
        while (n < std::size(kLines) && !SameName(line, kLines[n])) ++n;
        if (n == std::size(kLines)) {
            error = "\"" + std::string(line) +
                    "\" is no line (db4, db5, db6, db7, rs, e, e2, rw, backlight)";
            return false;
        }
        bool bLow = false;
        // Before any other line's pin the "!" stays in place, and ParseNumber then refuses it.
        if (!pin.empty() && pin[0] == '!' && targets[n] == &p.backlight) {
            bLow = true;
            pin.remove_prefix(1);
        }
        int nPin = 0;
        if (!ParseNumber(pin, 7, nPin)) {
            error = "\"" + std::string(word) + "\": a pin is 0-7";
            return false;
        }
        const BYTE bit = static_cast<BYTE>(1u << nPin);
        // With "rs=4 e=4" the second word finds 0x10 already in used; with "rs=4 rs=5" it is the
        // target that is no longer 0.
        if (*targets[n] != 0 || (used & bit) != 0) {
            error = "\"" + std::string(word) + "\": that line or pin is given twice";
            return false;
        }
        *targets[n] = bit;
        used = static_cast<BYTE>(used | bit);
        if (bLow) p.bBacklightActiveLow = true;
        return true;
    });
    if (!bParsed) return false;
    // An empty text also ends here, with "no pin for db4".
    for (size_t n = 0; n < 6; ++n) {
        if (*targets[n] == 0) {
            error = std::string("no pin for ") + kLines[n];
            return false;
        }
    }
    pins = p;
    return true;
}

bool ParsePanelKeys(std::string_view text, PanelKeys& keys, std::string& error) {
    PanelKeys k;
    // The defaults give the first two lines Next; without this, "previous" alone would leave a key
    // on DB5.
    for (KeyAction& a : k.line) a = KeyAction::None;
    int nLine = 0;
    const bool bParsed = ForEachWord(text, [&](std::string_view word) {
        if (nLine == PANEL_KEY_LINES) {
            error = "at most four keys, one on each data line";
            return false;
        }
        // "none" takes up a place as well: "none next" puts Next on DB5.
        KeyAction& action = k.line[nLine++];
        if (SameName(word, "next")) {
            action = KeyAction::Next;
        } else if (SameName(word, "previous")) {
            action = KeyAction::Previous;
        } else if (SameName(word, "none")) {
            action = KeyAction::None;
        } else {
            error = "\"" + std::string(word) + "\" is no key action (next, previous, none)";
            return false;
        }
        return true;
    });
    if (!bParsed) return false;
    keys = k;
    return true;
}

bool CompletePanelPins(const PanelGeometry& geometry, PanelPins& pins, std::string& error) {
    if (geometry.Controllers() < 2) return true;
    if (pins.e2 != 0) return true;
    const BYTE kFreePin = 0x40;
    // Pin 6 is taken only when no line uses it and E and RS are where the default wiring has them.
    // The lcdproc preset has RW on 0x40, so a 40x4 with it ends in the error.
    if ((pins.Outputs() & kFreePin) == 0 && pins.e == PanelPins().e && pins.rs == PanelPins().rs) {
        pins.e2 = kFreePin;
        return true;
    }
    error = PanelSizeText(geometry) + " has two controllers: the wiring needs e2";
    return false;
}
