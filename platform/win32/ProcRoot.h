// Where the Linux stand-ins read the kernel's figures: /proc and /sys under one
// root folder, "/" unless a test points it at a folder of fixture files.
#pragma once

#ifndef _WIN32
#include <cstdint>
#include <string>

namespace tavik {

// A seam for tests: every later read looks under pszRoot instead of "/";
// nullptr or "" puts the real root back. The program never calls it.
void SetProcRoot(const char* pszRoot);
// The root in place: "" for the real one.
const std::string& GetProcRoot();

// pszPath ("/proc/stat") under the current root.
std::string ProcPath(const char* pszPath);

// Reads the whole of pszPath (under the current root) into text; false when the
// file cannot be opened or read. Kernel files report no size, so this reads to
// the end rather than trusting stat().
bool ReadProcFile(const char* pszPath, std::string& text);

// True when path ("/sys/block/sda/device") exists under the current root.
bool ProcPathExists(const std::string& path);

// The value of one "Key:   1234 kB" line of /proc/meminfo text, in kB; false
// when the key is missing or its value is not a number.
bool FindMeminfoKb(const std::string& text, const char* pszKey, uint64_t& kb);

}  // namespace tavik
#endif
