// CLcdPanel: an HD44780 character LCD (one controller, or two for a 40x4) and
// the keys that share its data lines, on the bit-bang pins of an FTDI chip.
//
// This is the controller: its instructions, how long each keeps it busy, the
// pacing that never gives it one while it is, the panel's geometry (where each
// row starts, on which controller) and the start-up. It reaches the pins only
// through its wiring (CLcdWiring), which knows the device, the pin map and the
// pin clock.
#pragma once

#include <cstddef>

#include "panel/LcdWiring.h"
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
// Of the function set: two-line mode (N).
#define LCD_TWO_LINES 0x08
// Of the entry mode set: the address counts up (I/D), the display stays (S off).
#define LCD_ENTRY_INCREMENT 0x02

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
    // The panel to drive from the next Open on (the settings describe
    // another); an open one is closed first.
    void Reconfigure(const PanelConfig& config);
    // Row nCmd of the command table. A display memory address and a character
    // go to the controller the cursor is in; a glyph row after a glyph memory
    // address, and every other instruction, to each controller in turn.
    BOOL Command(int nCmd, BYTE nArg);
    BOOL Clear();
    // The cursor to column nCol of row nRow (0-based), wherever the geometry
    // puts that cell; FALSE, and nothing sent, for a row the panel lacks.
    BOOL Locate(int nCol, int nRow);
    // A character at the cursor. On a panel whose row is two lines of the
    // controller (the common 16x1), the cursor is moved on to the second half
    // when the text reaches it.
    BOOL WriteData(BYTE nChar);
    BOOL WriteString(LPCSTR psz);
    // nChars characters from the cursor on, each as WriteData writes it; how
    // many went out before the first failed write (all of them: nChars).
    size_t WriteText(const BYTE* pChars, size_t nChars);
    // Glyph rows from glyph nFirst on, into every controller's glyph memory.
    BOOL DefineGlyphs(int nFirst, const BYTE* pRows, int nRows);
    // The key lines, DB4-DB7 in bits 0-3 (a held key reads 0); -1 when they
    // could not be read.
    int ReadKeys();
    // Waits at least nMs, measured on the fine clock.
    void Wait(int nMs);

    // Whether the panel's wiring has a backlight pin, and the backlight lit or
    // not from now on: an open panel gets its level at once, in one pin byte
    // that the controllers ignore; a closed one with the next open. FALSE,
    // and nothing changed, without a backlight pin; FALSE too when the write
    // failed (the panel is lost). The settings' level comes back with the
    // next Reconfigure.
    bool HasBacklight() const { return m_config.pins.backlight != 0; }
    BOOL SetBacklight(bool bOn);
    bool IsBacklightOn() const { return m_bBacklightOn; }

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
    // For each controller, the fine clock's time from which its next
    // instruction may go out (0: at once).
    ULONGLONG m_qwReadyUs[2];
    PanelConfig m_config;
    CLcdWiring m_wiring;
    int m_nKeysAtOpen;
    BOOL m_bOpened;
    BOOL m_bLost;

private:
    // Where the next character goes: the controller, whether the glyph memory
    // is addressed (its rows go to every controller), and the cell the cursor
    // is at, as far as Locate and the characters since tell (row -1: unknown).
    int m_nController;
    bool m_bGlyphMemory;
    int m_nCursorCol;
    int m_nCursorRow;
    bool m_bBacklightOn;

    // One byte to controller nController once it is done with the one before;
    // it is then busy with this one for qwExecUs at the slowest oscillator.
    BOOL Send(int nController, bool bData, BYTE nValue, ULONGLONG qwExecUs);
    // Returns once controller nController may take its next instruction.
    void WaitUntilReady(int nController);
    // Waits nMs from when the bytes written so far are out on the pins.
    void WaitAfterPins(int nMs);
    // What the instruction just sent did to where the next character goes.
    void Follow(int nCmd);
    // The controllers the geometry has (two at most).
    int Controllers() const;
    // The wake-up nibbles with their waits, the set-up, display on, a clear;
    // FALSE at the first failed write, the link left to the caller to give back.
    BOOL InitialiseController();
    // Gives the panel up after a failed call: its state is unknown.
    void Lose();
};
