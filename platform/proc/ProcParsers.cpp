#include "proc/ProcParsers.h"

#include <algorithm>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line of text that starts at pos, without its newline; pos moves past it.
std::string_view NextLine(std::string_view text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// Reads up to nMax unsigned numbers separated by blanks from the front of
// line; returns how many and leaves line after the last one read.
int ReadNumbers(std::string_view& line, uint64_t* pValues, int nMax) {
    int n = 0;
    while (n < nMax) {
        size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size() || !IsDigit(line[i])) break;
        uint64_t value = 0;
        while (i < line.size() && IsDigit(line[i]))
            value = value * 10 + static_cast<uint64_t>(line[i++] - '0');
        pValues[n++] = value;
        line.remove_prefix(i);
    }
    return n;
}

// The next blank-separated word from the front of line.
std::string_view ReadWord(std::string_view& line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    const std::string_view word = line.substr(start, i - start);
    line.remove_prefix(i);
    return word;
}

bool StartsWith(std::string_view s, std::string_view start) {
    return s.size() >= start.size() && s.compare(0, start.size(), start) == 0;
}

// A number with up to nDecimals decimals ("2.83"), in units of its last
// decimal place, from the front of text, which moves past it. Decimals past
// nDecimals are dropped; fewer count as zeros.
bool ReadDecimal(std::string_view& text, int nDecimals, uint64_t& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size() || !IsDigit(text[i])) return false;
    value = 0;
    while (i < text.size() && IsDigit(text[i]))
        value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    int nRead = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (nRead < nDecimals) {
                value = value * 10 + static_cast<uint64_t>(text[i] - '0');
                ++nRead;
            }
        }
    }
    for (; nRead < nDecimals; ++nRead) value *= 10;
    text.remove_prefix(i);
    return true;
}

}  // namespace

namespace tavik {

// The fields are user nice system idle iowait irq softirq steal guest
// guest_nice. Guest time is already inside user and nice, so it is left out;
// idle and iowait are the idle share, the rest is busy. Kernels before 2.6.11
// stop after the fourth or seventh; the missing ones count as 0.
bool ParseCpuLine(std::string_view text, CpuTimes& times) {
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = NextLine(text, pos);
        if (!StartsWith(line, "cpu ")) continue;
        line.remove_prefix(4);
        uint64_t v[8] = {};
        if (ReadNumbers(line, v, 8) < 4) return false;
        times.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        times.idle = v[3] + v[4];
        return true;
    }
    return false;
}

void ParseCpuLines(std::string_view text, std::vector<NumberedCpuTimes>& cpus) {
    cpus.clear();
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = NextLine(text, pos);
        if (!StartsWith(line, "cpu") || line.size() < 4 || !IsDigit(line[3])) continue;
        line.remove_prefix(3);
        uint64_t nCpu = 0;
        if (ReadNumbers(line, &nCpu, 1) != 1 || nCpu > 0xFFFFFFFFu) continue;
        uint64_t v[8] = {};
        if (ReadNumbers(line, v, 8) < 4) continue;
        NumberedCpuTimes cpu;
        cpu.nCpu = static_cast<unsigned>(nCpu);
        cpu.times.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        cpu.times.idle = v[3] + v[4];
        cpus.push_back(cpu);
    }
}

bool FindMeminfoKb(std::string_view text, std::string_view key, uint64_t& kb) {
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = NextLine(text, pos);
        // The key must be the whole name before the colon: "MemFree" is not "MemFreeX".
        if (line.size() <= key.size() || !StartsWith(line, key) || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        uint64_t value = 0;
        if (ReadNumbers(line, &value, 1) != 1) return false;
        kb = value;
        return true;
    }
    return false;
}

// Available memory is what the kernel says in MemAvailable. Kernels before
// 3.14 do not say it; there it is taken as MemFree + Buffers + Cached, what the
// tools of those kernels (free's "-/+ buffers/cache" line) showed as free for
// programs, so the figure matches what their users knew. The kernel's own
// formula would also need the zones' low watermarks from /proc/zoneinfo, a
// fourth file for kernels the program rarely meets; this estimate errs high by
// the shared memory inside Cached, which cannot be dropped.
bool ParseMeminfo(std::string_view text, MemoryFigures& memory) {
    uint64_t totalKb = 0, availableKb = 0;
    if (!FindMeminfoKb(text, "MemTotal", totalKb)) return false;
    if (!FindMeminfoKb(text, "MemAvailable", availableKb)) {
        uint64_t freeKb = 0, buffersKb = 0, cachedKb = 0;
        if (!FindMeminfoKb(text, "MemFree", freeKb) || !FindMeminfoKb(text, "Buffers", buffersKb) ||
            !FindMeminfoKb(text, "Cached", cachedKb))
            return false;
        availableKb = freeKb + buffersKb + cachedKb;
    }
    memory.totalKb = totalKb;
    memory.availableKb = std::min(availableKb, totalKb);
    return true;
}

// The fields are major minor name, then reads completed, reads merged, sectors
// read, ms reading, writes completed, writes merged, sectors written, and on
// newer kernels more.
void ParseDiskstats(std::string_view text, std::vector<DiskstatsLine>& lines) {
    lines.clear();
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = NextLine(text, pos);
        uint64_t numbers[2];  // major and minor
        if (ReadNumbers(line, numbers, 2) != 2) continue;
        const std::string_view name = ReadWord(line);
        uint64_t fields[7];
        if (name.empty() || ReadNumbers(line, fields, 7) != 7) continue;
        lines.push_back({name, fields[2] + fields[6]});
    }
}

// After two heading lines, one line an interface: its name, a colon (which
// no interface name holds), then received bytes, packets, errs, drop, fifo,
// frame, compressed, multicast, then sent bytes and more.
void ParseNetDev(std::string_view text, std::vector<NetDevLine>& lines) {
    lines.clear();
    for (size_t pos = 0; pos < text.size();) {
        std::string_view line = NextLine(text, pos);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
        line.remove_prefix(colon + 1);
        uint64_t fields[9];
        if (name.empty() || ReadNumbers(line, fields, 9) != 9) continue;
        lines.push_back({name, fields[0], fields[8]});
    }
}

bool ParseUptime(std::string_view text, uint64_t& seconds) { return ReadDecimal(text, 0, seconds); }

bool ParseLoadavg(std::string_view text, LoadAverages& load) {
    uint64_t values[3];
    for (uint64_t& value : values) {
        if (!ReadDecimal(text, 2, value) || value > UINT32_MAX) return false;
        if (!text.empty() && !IsBlank(text.front())) return false;
    }
    load.one = static_cast<uint32_t>(values[0]);
    load.five = static_cast<uint32_t>(values[1]);
    load.fifteen = static_cast<uint32_t>(values[2]);
    return true;
}

bool ParseMillidegrees(std::string_view text, int& tenthsC) {
    while (!text.empty() && (text.back() == '\n' || IsBlank(text.back()))) text.remove_suffix(1);
    const bool bNegative = !text.empty() && text.front() == '-';
    if (bNegative) text.remove_prefix(1);
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), IsDigit))
        return false;
    int64_t milli = 0;
    for (char c : text) milli = milli * 10 + (c - '0');
    tenthsC = static_cast<int>((bNegative ? -milli : milli) / 100);
    return true;
}

// pid (comm) state ppid pgrp session tty_nr tpgid flags minflt cminflt
// majflt cmajflt utime stime cutime cstime priority nice num_threads
// itrealvalue starttime vsize rss ...: words 11, 12, 19 and 21 after the
// ')'. Some before them may be negative (tpgid is -1 without a terminal).
bool ParseProcessStat(std::string_view text, ProcessStat& stat) {
    const size_t end = text.find_last_not_of('\n');
    text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    std::string_view rest = text.substr(close + 1);
    uint64_t utime = 0, stime = 0, start = 0, rss = 0;
    for (int nWord = 0; nWord <= 21; ++nWord) {
        std::string_view word = ReadWord(rest);
        if (word.empty()) return false;
        uint64_t* pValue = nWord == 11   ? &utime
                           : nWord == 12 ? &stime
                           : nWord == 19 ? &start
                           : nWord == 21 ? &rss
                                         : nullptr;
        if (pValue && (ReadNumbers(word, pValue, 1) != 1 || !word.empty())) return false;
    }
    stat.name = text.substr(open + 1, close - open - 1);
    stat.ticks = utime + stime;
    stat.startTicks = start;
    stat.residentPages = rss;
    return true;
}

bool IsVirtualDevice(std::string_view name) {
    static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* pszPrefix) { return StartsWith(name, pszPrefix); });
}

bool LooksLikePartitionOf(std::string_view name, std::string_view disk) {
    if (name.size() <= disk.size() || !StartsWith(name, disk)) return false;
    size_t i = disk.size();
    if (name[i] == 'p') ++i;
    if (i == name.size()) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(i), name.end(), IsDigit);
}

}  // namespace tavik
