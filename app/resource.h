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
// The tray menu's settings item, and the command a second start given
// /settings sends the running program.
#define ID_SETTINGS_EDIT 32773
// The registered message a second start given /settings posts to every
// top-level window of the session; only Tavik's main window knows it.
#define TAVIK_SETTINGS_REQUEST "Tavik-settings-6f1c2b9e-4d3a-4e57-a0c8-93b5d7e2f614"

// The settings dialog.
#define IDD_SETTINGS 103
#define IDS_SETTINGS_NOT_WRITTEN 104
#define IDS_SETTINGS_NOT_USED 105
#define IDC_PAGES_AVAILABLE 1000
#define IDC_PAGES_SHOWN 1001
#define IDC_PAGE_ADD 1002
#define IDC_PAGE_REMOVE 1003
#define IDC_PAGE_UP 1004
#define IDC_PAGE_DOWN 1005
#define IDC_DISK_FULL 1006
#define IDC_NETWORK_FULL 1007
#define IDC_TEMPERATURE_FULL 1008
#define IDC_PANEL_SIZE 1009
#define IDC_PANEL_ADDRESSING 1010
#define IDC_PANEL_PINS 1011
#define IDC_PANEL_BACKLIGHT 1012
#define IDC_PANEL_KEYS 1013
#define IDC_DEVICE 1014
#define IDC_SERVER_LISTEN 1015
// The message boxes' texts (MessageTexts.h has the English ones).
#define IDS_DEVICE_CANT_OPEN 200
#define IDS_PDH_OPEN_QUERY 201
#define IDS_PDH_ADD_COUNTER 202
#define IDS_SETTINGS_PROBLEMS 203
#define IDS_SETTINGS_LINE 204
