// Which of the FTDI chip's eight bit-bang pins carries which line of the LCD
// module: the four data lines of a 4-bit interface (DB4-DB7; DB0-DB3 are not
// wired), RS, E, the second controller's E of a 40x4, R/W and a backlight
// switch. Each line is given as its pin's bit (0x01 for pin 0), 0 for a line
// that is not wired: then R/W is tied low on the module (it is only written),
// a second E leaves a second controller unstrobed and a backlight without a
// pin is lit whenever the module has power. The keys pull the data lines low,
// key n the line DB(4+n).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace sim {

struct PinWiring {
    std::array<BYTE, 4> data{{0x01, 0x02, 0x04, 0x08}};  // DB4, DB5, DB6, DB7
    BYTE nRs = 0x10;
    BYTE nE = 0x20;
    BYTE nE2 = 0x40;
    BYTE nRw = 0;
    BYTE nBacklight = 0;
    bool bBacklightActiveLow = false;  // lit while its pin is low

    // The data lines' pins together.
    BYTE DataPins() const;
    // The pins a nibble's set-up needs driven when E falls: data, RS, R/W.
    BYTE BusPins() const;
};

// The wirings known by name:
//   "tavik":   DB4-DB7 on pins 0-3, RS 4, E 5, a 40x4's second E 6 (the default)
//   "lcdproc": DB4-DB7 on pins 0-3, E 4, RS 5, R/W 6, backlight 7 (lit high),
//              as LCDproc's FTDI connection wires them
//   "ft245r":  DB4-DB7 on pins 0-3, E 4, R/W 5, RS 6
// Any case; false for another name.
bool WiringForPreset(std::string_view name, PinWiring& wiring);
// The preset names, for messages: "tavik, lcdproc, ft245r".
std::string WiringPresetNames();

// A preset's name, or the wiring written out line by line:
// "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6 rw=7 backlight=!6" (pins 0-7; "!"
// before the backlight's pin: lit while it is low), blanks or commas between;
// lines not written are not wired. DB4-DB7, RS and E must be; no two lines
// may share a pin. False, with why in error, otherwise.
bool ParseWiring(std::string_view text, PinWiring& wiring, std::string& error);

// "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6": the wiring as ParseWiring reads it.
std::string WiringText(const PinWiring& wiring);

}  // namespace sim
