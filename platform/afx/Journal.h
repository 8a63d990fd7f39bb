// The Linux programs' messages on stderr, each line with its priority in the
// form systemd's journal reads ("<3>" an error, "<4>" a warning) when stderr
// is the journal, as it is for the service; plain lines on a terminal, a pipe
// or a file. So "journalctl -p warning -u tavik" shows what went wrong.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavik {

// syslog's levels (the journal's priorities), those the programs use.
enum class Severity { Error = 3, Warning = 4, Info = 6 };

// True when JOURNAL_STREAM's value ("DEVICE:INODE", in decimal, as systemd
// sets it for a service whose output goes to the journal) names the file of
// this device and inode. Null or malformed: false.
bool IsJournalStream(const char* pszJournalStream, dev_t device, ino_t inode);

// True when stderr is the journal's stream: JOURNAL_STREAM names the file
// stderr is open on. A program started from the service with stderr sent
// elsewhere keeps the variable, but not the file.
bool StderrIsJournal();

// "PROGRAM: TEXT" on stderr, with the prefix the journal reads when stderr is
// the journal. TEXT is written as it is: one line, without its newline.
void WriteStderrLine(Severity severity, const char* pszProgram, const std::string& text);

}  // namespace tavik
