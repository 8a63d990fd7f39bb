// CLcdPanel: an HD44780 character LCD on the bit-bang pins of an FTDI chip, in
// 4-bit wiring, and the four keys that share its data lines.
//
// Two files: LcdWiring.cpp knows the wiring (which pin is which, how a nibble
// is framed on them, the link's set-up, the key read-back over the data lines
// and how long pin bytes take); LcdPanel.cpp knows the controller (its
// instructions, their execution times, the pacing between them, the rows).
#pragma once

#include "panel/FtDevice.h"
#include "panel/PanelConfig.h"

enum {
    LCD_CLEAR = 0,
    LCD_HOME,
    LCD_ENTRY_MODE,
    LCD_DISPLAY_CONTROL,
    LCD_SHIFT,
    LCD_FUNCTION_SET,
    LCD_SET_CGRAM,
    LCD_SET_DDRAM,
    LCD_WRITE_DATA,
};

// Argument bits of the display control instruction.
#define LCD_DISPLAY_ON 0x04
#define LCD_CURSOR_ON 0x02
#define LCD_BLINK_ON 0x01
// Display memory: row 0 starts at 0x00, row 1 at 0x40.
#define LCD_ROW_DDRAM_BASE 0x40

// Pins of the bit-bang byte.
#define LCD_DATA 0x0F
#define LCD_RS 0x10
#define LCD_E 0x20

struct LCD_COMMAND {
    int rs;      // non-zero for a data byte
    BYTE bits;   // the instruction's fixed bits
    BYTE mask;   // which argument bits pass
    int execUs;  // the controller's execution time at its nominal 270 kHz
};

class CLcdPanel {
public:
    // The panel config describes: its size, wiring and keys; the default
    // panel without one.
    explicit CLcdPanel(const PanelConfig& config = PanelConfig());
    virtual ~CLcdPanel();
    CLcdPanel(const CLcdPanel&) = delete;
    CLcdPanel& operator=(const CLcdPanel&) = delete;

    BOOL Open(int nDevice);
    void Close();
    // The panel to drive from the next Open on (the settings describe another);
    // while the panel is closed.
    void Reconfigure(const PanelConfig& config) { m_config = config; }
    BOOL Command(int nCmd, BYTE nArg);
    BOOL Clear();
    BOOL Locate(int nCol, int nRow);
    BOOL WriteData(BYTE nChar);
    BOOL WriteString(LPCSTR psz);
    BOOL DefineGlyphs(int nFirst, const BYTE* pRows, int nRows);
    int ReadKeys();
    // Waits at least nMs, measured on the fine clock.
    void Wait(int nMs);

    BOOL IsOpened() const { return m_bOpened; }
    const PanelConfig& Config() const { return m_config; }
    const PanelGeometry& Geometry() const { return m_config.geometry; }
    // The key lines as they were read the moment the link came up in the last
    // Open, before the controller's wake-up: a key down then was held through
    // whatever came before. -1 when they could not be read.
    int KeysAtOpen() const { return m_nKeysAtOpen; }
    // A D2XX call failed on the open panel: it closed itself, and sends
    // nothing more until the next Open is tried.
    BOOL IsLost() const { return m_bLost; }

    static const LCD_COMMAND s_commands[9];

protected:
    // The fine clock's time from which the next instruction may go out, and
    // from which the pins are free of the last one's bytes.
    ULONGLONG m_qwReadyUs;
    PanelConfig m_config;
    int m_nKeysAtOpen;
    CFtDevice m_ft;
    BOOL m_bOpened;
    BOOL m_bLost;

private:
    // --- the controller (LcdPanel.cpp)
    // One instruction's pin bytes, written once the instruction before is done;
    // the controller is then busy with this one for nExecUs at 270 kHz.
    BOOL SendInstruction(const BYTE* pPins, DWORD nPins, int nExecUs);
    // Returns once the last instruction is done and its bytes are off the pins.
    void WaitUntilReady();
    // The wake-up nibbles with their waits, display on, a clear; FALSE at the
    // first failed write, the link left to the caller to give back.
    BOOL InitialiseController();

    // --- the wiring (LcdWiring.cpp)
    // One nibble on the data lines (with RS in nLines), strobed on E: three pin bytes.
    static void FrameNibble(BYTE nLines, BYTE* pPins);
    // A whole byte, high nibble first: six pin bytes.
    static void FrameByte(bool bData, BYTE nValue, BYTE* pPins);
    // The longest nPins bytes may take to be out on the pins once the chip has them.
    static ULONGLONG PinsUs(DWORD nPins);
    // The device opened, reset and purged, its baud rate set, one settling byte
    // on the serial line, then bit-bang mode with every pin an output; a
    // failure gives the device back.
    BOOL SetUpLink(int nDevice);
    // Gives the panel up after a failed call: its state is unknown.
    void Lose();
    // Back to the normal interface, with up to nModeResetTries tries, and the
    // device closed; nothing when the panel is not open.
    void GiveBack(int nModeResetTries);
};
