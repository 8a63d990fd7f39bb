#include "sim/PinWiring.h"

#include <cctype>

namespace sim {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsSeparator(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); }

struct Preset {
    const char* pszName;
    PinWiring wiring;
};

PinWiring Wired(BYTE nE, BYTE nRs, BYTE nE2, BYTE nRw, BYTE nBacklight) {
    PinWiring w;
    w.nE = nE;
    w.nRs = nRs;
    w.nE2 = nE2;
    w.nRw = nRw;
    w.nBacklight = nBacklight;
    return w;
}

const Preset kPresets[] = {
    {"tavik", Wired(0x20, 0x10, 0x40, 0, 0)},
    {"lcdproc", Wired(0x10, 0x20, 0, 0x40, 0x80)},
    {"ft245r", Wired(0x10, 0x40, 0, 0x20, 0)},
};

// The lines in the order WiringText writes them.
struct Line {
    const char* pszName;
    BYTE PinWiring::*pMember;  // nullptr for a data line
    int nData;                 // DB4 + nData
};

const Line kLines[] = {
    {"db4", nullptr, 0},
    {"db5", nullptr, 1},
    {"db6", nullptr, 2},
    {"db7", nullptr, 3},
    {"rs", &PinWiring::nRs, 0},
    {"e", &PinWiring::nE, 0},
    {"e2", &PinWiring::nE2, 0},
    {"rw", &PinWiring::nRw, 0},
    {"backlight", &PinWiring::nBacklight, 0},
};

BYTE& PinOf(PinWiring& w, const Line& line) {
    return line.pMember ? w.*line.pMember : w.data[static_cast<size_t>(line.nData)];
}

BYTE PinOf(const PinWiring& w, const Line& line) {
    return line.pMember ? w.*line.pMember : w.data[static_cast<size_t>(line.nData)];
}

int PinNumber(BYTE nBit) {
    for (int n = 0; n < 8; ++n) {
        if (nBit == (1u << n)) return n;
    }
    return -1;
}

}  // namespace

BYTE PinWiring::DataPins() const {
    return static_cast<BYTE>(data[0] | data[1] | data[2] | data[3]);
}

BYTE PinWiring::BusPins() const { return static_cast<BYTE>(DataPins() | nRs | nRw); }

bool WiringForPreset(std::string_view name, PinWiring& wiring) {
    for (const Preset& preset : kPresets) {
        if (SameWord(name, preset.pszName)) {
            wiring = preset.wiring;
            return true;
        }
    }
    return false;
}

std::string WiringPresetNames() {
    std::string names;
    for (const Preset& preset : kPresets) {
        if (!names.empty()) names += ", ";
        names += preset.pszName;
    }
    return names;
}

bool ParseWiring(std::string_view text, PinWiring& wiring, std::string& error) {
    size_t nFirst = 0;
    while (nFirst < text.size() && IsSeparator(text[nFirst])) ++nFirst;
    size_t nLast = text.size();
    while (nLast > nFirst && IsSeparator(text[nLast - 1])) --nLast;
    text = text.substr(nFirst, nLast - nFirst);
    if (text.find('=') == std::string_view::npos) {
        if (WiringForPreset(text, wiring)) return true;
        error = "\"" + std::string(text) + "\" is no wiring: name one of " + WiringPresetNames() +
                ", or write its lines out (db4=0 db5=1 db6=2 db7=3 rs=4 e=5)";
        return false;
    }
    PinWiring w;
    w.data = {{0, 0, 0, 0}};
    w.nRs = w.nE = w.nE2 = w.nRw = w.nBacklight = 0;
    BYTE nUsed = 0;
    while (!text.empty()) {
        size_t nEnd = 0;
        while (nEnd < text.size() && !IsSeparator(text[nEnd])) ++nEnd;
        const std::string_view item = text.substr(0, nEnd);
        text.remove_prefix(nEnd);
        while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);

        const size_t nEquals = item.find('=');
        std::string_view name = item.substr(0, nEquals);
        std::string_view value =
            nEquals == std::string_view::npos ? std::string_view() : item.substr(nEquals + 1);
        const Line* pLine = nullptr;
        for (const Line& line : kLines) {
            if (SameWord(name, line.pszName)) pLine = &line;
        }
        if (pLine == nullptr) {
            error =
                "\"" + std::string(item) + "\": no such line (db4-db7, rs, e, e2, rw, backlight)";
            return false;
        }
        bool bActiveLow = false;
        if (pLine->pMember == &PinWiring::nBacklight && !value.empty() && value[0] == '!') {
            bActiveLow = true;
            value.remove_prefix(1);
        }
        if (value.size() != 1 || value[0] < '0' || value[0] > '7') {
            error = "\"" + std::string(item) + "\": a pin is 0 to 7";
            return false;
        }
        if (PinOf(w, *pLine) != 0) {
            error = std::string(pLine->pszName) + " is given twice";
            return false;
        }
        const BYTE nBit = static_cast<BYTE>(1u << (value[0] - '0'));
        if (nUsed & nBit) {
            error = "pin " + std::string(1, value[0]) + " carries two lines";
            return false;
        }
        nUsed = static_cast<BYTE>(nUsed | nBit);
        PinOf(w, *pLine) = nBit;
        if (bActiveLow) w.bBacklightActiveLow = true;
    }
    for (const Line& line : kLines) {
        const bool bNeeded = line.pMember == nullptr || line.pMember == &PinWiring::nRs ||
                             line.pMember == &PinWiring::nE;
        if (bNeeded && PinOf(w, line) == 0) {
            error = std::string(line.pszName) + " has no pin";
            return false;
        }
    }
    wiring = w;
    return true;
}

std::string WiringText(const PinWiring& wiring) {
    std::string text;
    for (const Line& line : kLines) {
        const int nPin = PinNumber(PinOf(wiring, line));
        if (nPin < 0) continue;
        if (!text.empty()) text += ' ';
        text += std::string(line.pszName) + "=";
        if (line.pMember == &PinWiring::nBacklight && wiring.bBacklightActiveLow) text += '!';
        text += std::to_string(nPin);
    }
    return text;
}

}  // namespace sim
