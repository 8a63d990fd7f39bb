// The English texts of what the program says in its message boxes: the
// English string table's (Tavik.rc), and the program's own where there is no
// string table to load from (the Linux programs, which write them to stderr)
// or the one loaded cannot be spelled in the system's ANSI code page. Plain
// #defines only: the resource compiler reads this file too.
#pragma once

#define TAVIK_TEXT_DEVICE_CANT_OPEN "Device can't open !"
// The status of the failed call, in eight hexadecimal digits.
#define TAVIK_TEXT_PDH_OPEN_QUERY "PdhOpenQuery (Sta=%08x)"
#define TAVIK_TEXT_PDH_ADD_COUNTER "PdhAddCounter (Sta=%08x)"
// The settings file's problems: this line, the file's path, then the
// problems, one a line, each with its line in the file where it has one.
#define TAVIK_TEXT_SETTINGS_PROBLEMS "Problems in the settings file (Tavik uses the rest of it):"
#define TAVIK_TEXT_SETTINGS_LINE "Line %d: %s"
