// What a panel is, as data: its size and where its rows sit in the controllers'
// display memory, which bit-bang pin carries which line, and what its keys do.
// The settings file's [panel] section and the --panel option are read into
// this; the controller takes the geometry, the wiring the pins and the keys.
//
// Without a [panel] section the panel is the one Tavik has always driven: 16x2,
// DB4-DB7 on pins 0-3, RS on 4, E on 5, two keys that step forward, and the
// start-up bytes it has always sent.
#pragma once

#include <string>
#include <string_view>

#include "win32/Win32.h"

#define PANEL_MAX_ROWS 4
#define PANEL_MAX_COLUMNS 40
// The lines that can carry a key: the four data lines DB4-DB7.
#define PANEL_KEY_LINES 4

// Where the cells of a panel are in its controllers' display memory.
struct PanelGeometry {
    int nColumns = 16;
    int nRows = 2;
    // The address of each row's first cell in its controller.
    BYTE rowStart[PANEL_MAX_ROWS] = {0x00, 0x40, 0x00, 0x00};
    // The controller that holds each row: 0 on E, 1 on the second E.
    int rowController[PANEL_MAX_ROWS] = {0, 0, 0, 0};
    // A one-row panel addressed as two half rows (the common 16x1): cells
    // from nSplitColumn on are at 0x40 + (column - nSplitColumn). 0: no split.
    int nSplitColumn = 0;
    // The function set's line count: two-line mode unless every row of a
    // controller is one unsplit line.
    bool bTwoLineMode = true;

    int Controllers() const;
    // The display memory address of a cell, in the controller Controller(nRow).
    BYTE Address(int nCol, int nRow) const;
    int Controller(int nRow) const { return rowController[nRow]; }
};

// Which bit-bang pin carries each line, as the pin's bit (0x01 for pin 0);
// 0 for a line that is not wired.
struct PanelPins {
    BYTE data[4] = {0x01, 0x02, 0x04, 0x08};  // DB4, DB5, DB6, DB7
    BYTE rs = 0x10;
    BYTE e = 0x20;
    BYTE e2 = 0;         // the second controller's E (40x4)
    BYTE rw = 0;         // held low: the controller is only written
    BYTE backlight = 0;  // switched by the backlight setting
    bool bBacklightActiveLow = false;

    // The pins the panel drives: every wired one.
    BYTE Outputs() const;
};

enum class KeyAction { None, Next, Previous };

// What the key on each data line (DB4-DB7, in that order) does.
struct PanelKeys {
    KeyAction line[PANEL_KEY_LINES] = {KeyAction::Next, KeyAction::Next, KeyAction::None,
                                       KeyAction::None};
};

struct PanelConfig {
    PanelGeometry geometry;
    PanelPins pins;
    PanelKeys keys;
    bool bBacklightOn = true;
    // A panel the settings describe gets a function set with its line count
    // and an entry-mode set after the switch to 4 bits; the default panel
    // keeps the bytes it has always had.
    bool bExplicitSetUp = false;
};

// The same panel: the same geometry, pins, keys, backlight and set-up.
bool operator==(const PanelConfig& a, const PanelConfig& b);
inline bool operator!=(const PanelConfig& a, const PanelConfig& b) { return !(a == b); }

// The geometry of a panel of size "COLSxROWS" ("20x4"): 1-4 rows of 1-40
// columns; rows 2 and 3 follow rows 0 and 1 in memory, except on 40x4, whose
// rows 2 and 3 are a second controller's. A 16x1 is split in halves unless
// bPlainOneRow. False when text is no such size.
bool ParsePanelSize(std::string_view text, bool bPlainOneRow, PanelGeometry& geometry);
// "20x4"
std::string PanelSizeText(const PanelGeometry& geometry);

// The wiring named by a preset ("tavik", "lcdproc", "ft245r") or written out
// as "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6 rw=7 backlight=!7" (pin numbers
// 0-7; "!" before the backlight's pin: it lights when the pin is low), the
// lines not written unwired. False, with why in error, when text is neither
// or two lines share a pin or a needed line is missing.
bool ParsePanelPins(std::string_view text, PanelPins& pins, std::string& error);
// The names of the presets, for messages: "tavik, lcdproc, ft245r".
std::string PanelPinPresets();

// Up to four actions, "next", "previous" or "none", one for each data line
// in order ("next next previous"); lines not written have no key.
bool ParsePanelKeys(std::string_view text, PanelKeys& keys, std::string& error);

// Whether the pins can drive the geometry: a second E for two controllers.
// With the default wiring a second controller's E goes on pin 6, which it
// leaves free.
bool CompletePanelPins(const PanelGeometry& geometry, PanelPins& pins, std::string& error);
