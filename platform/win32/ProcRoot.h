// Where the Linux stand-ins read the kernel's figures: /proc and /sys under one
// root folder, "/" unless a test points it at a folder of fixture files.
#pragma once

#ifndef _WIN32
#include <cstdint>
#include <string>

namespace tavik {

// Makes every later read look under pszRoot instead of "/"; nullptr or "" puts
// the real root back. For tests only: the program never calls it.
void SetProcRootForTesting(const char* pszRoot);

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
