// CLcdPanel: an HD44780 character LCD on the bit-bang pins of an FTDI chip, in
// 4-bit wiring, and the four keys that share its data lines.
#pragma once

#include "panel/FtDevice.h"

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
    CLcdPanel();
    virtual ~CLcdPanel();
    CLcdPanel(const CLcdPanel&) = delete;
    CLcdPanel& operator=(const CLcdPanel&) = delete;

    BOOL Open(int nDevice);
    void Close();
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
    // A D2XX call failed on the open panel: it closed itself, and sends
    // nothing more until the next Open is tried.
    BOOL IsLost() const { return m_bLost; }

    static const LCD_COMMAND s_commands[9];

protected:
    // The fine clock's time from which the next instruction may go out.
    ULONGLONG m_qwReadyUs;
    CFtDevice m_ft;
    BOOL m_bOpened;
    BOOL m_bLost;

private:
    // One instruction's pin bytes, written once the instruction before is done;
    // the controller is then busy with this one for nExecUs at 270 kHz.
    BOOL SendInstruction(BYTE* pPins, DWORD nPins, int nExecUs);
    // Gives the panel up after a failed call: its state is unknown.
    void Lose();
    // Back to the normal interface, with up to nModeResetTries tries, and the
    // device closed; nothing when the panel is not open.
    void GiveBack(int nModeResetTries);

    // The two halves of Open. The link: the device opened, reset and purged,
    // its baud rate set, one settling byte on the serial line, then bit-bang
    // mode with every pin an output; a failure gives the device back. The
    // controller: the wake-up nibbles with their waits, display on, a clear;
    // FALSE at the first failed write, the link left to the caller to give back.
    BOOL SetUpLink(int nDevice);
    BOOL InitialiseController();
};
