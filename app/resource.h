// The identifiers of the program's resources (Tavik.rc). Plain #defines only:
// the resource compiler reads this file too.
#pragma once

#define IDM_ABOUTBOX 0x0010  // system-menu command; the low four bits stay free for Windows
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TAVIK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDR_TRAYMENU 129
// Commands without a menu item: the settings read again when asked (Linux's
// SIGHUP), or when their file may have changed (Windows' watch on its folder).
#define ID_SETTINGS_RELOAD 32771
#define ID_SETTINGS_CHANGED 32772
// The message boxes' texts (MessageTexts.h has the English ones).
#define IDS_DEVICE_CANT_OPEN 200
#define IDS_PDH_OPEN_QUERY 201
#define IDS_PDH_ADD_COUNTER 202
#define IDS_SETTINGS_PROBLEMS 203
#define IDS_SETTINGS_LINE 204
