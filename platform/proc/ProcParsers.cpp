#include "proc/ProcParsers.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

// The line of text that starts at pos, without its newline; pos moves past it.
std::string_view NextLine(std::string_view text, size_t& pos) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// Where the line that starts at pos ends, at its newline or the text's end.
size_t LineEnd(std::string_view text, size_t pos) {
    const size_t end = text.find('\n', pos);
    return end == std::string_view::npos ? text.size() : end;
}

bool StartsWith(std::string_view s, std::string_view start) {
    return s.size() >= start.size() && s.compare(0, start.size(), start) == 0;
}

// The first byte from p on that is not a blank; pEnd if none.
const char* SkipBlanks(const char* p, const char* pEnd) {
    while (p != pEnd && IsBlank(*p)) ++p;
    return p;
}

// Reads the number at q, if one starts there, into value; q moves past its
// digits. Digits past the 20th wrap the value round.
bool ReadDigits(const char*& q, const char* pEnd, uint64_t& value) {
    if (q == pEnd || !IsDigit(*q)) return false;
    value = 0;
    for (; q != pEnd && IsDigit(*q); ++q) value = value * 10 + static_cast<uint64_t>(*q - '0');
    return true;
}

// Reads up to nMax unsigned numbers separated by blanks from the front of
// line; returns how many and leaves line after the last one read. A newline
// ends the numbers as anything else does, so line may run on past its own.
int ReadNumbers(std::string_view& line, uint64_t* pValues, int nMax) {
    const char* const pStart = line.data();
    const char* const pEnd = pStart + line.size();
    const char* p = pStart;
    int n = 0;
    while (n < nMax) {
        const char* q = p;
        while (q != pEnd && IsBlank(*q)) ++q;
        if (!ReadDigits(q, pEnd, pValues[n])) break;
        ++n;
        p = q;
    }
    line.remove_prefix(static_cast<size_t>(p - pStart));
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
// The kernel writes the line first: the lines of the processors after it are
// not looked at.
bool ParseCpuLine(std::string_view text, CpuTimes& times) {
    for (size_t pos = 0; pos < text.size(); pos = LineEnd(text, pos) + 1) {
        if (!StartsWith(text.substr(pos), "cpu ")) continue;
        std::string_view numbers = text.substr(pos + 4);
        uint64_t v[8] = {};
        if (ReadNumbers(numbers, v, 8) < 4) return false;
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
//
// The file is read once through, as far as the keys wanted: on kernels that
// have MemAvailable, its third line. As in FindMeminfoKb, a key's first line
// gives its value, a number or not; those of the estimate are read only when
// it is needed.
bool ParseMeminfo(std::string_view text, MemoryFigures& memory) {
    enum { kTotal, kAvailable, kFree, kBuffers, kCached, kKeys };
    const char* const pEnd = text.data() + text.size();
    static const std::string_view kKeyNames[kKeys] = {
        "MemTotal:", "MemAvailable:", "MemFree:", "Buffers:", "Cached:"};
    // Where the value of each key's first line starts: after its colon.
    const char* values[kKeys] = {};
    // The figures are lined up in a column: a run of blanks before each.
    const auto read = [pEnd](const char*& p, uint64_t& kb) {
        p = SkipBlanks(p, pEnd);
        return ReadDigits(p, pEnd, kb);
    };
    uint64_t totalKb = 0, availableKb = 0;
    bool bTotal = false, bAvailable = false;
    for (const char* p = text.data(); p != pEnd && !(bTotal && bAvailable);) {
        // The key must be the whole name before the colon: "MemFree" is not "MemFreeX".
        const std::string_view line(p, static_cast<size_t>(pEnd - p));
        int nKey = 0;
        while (nKey < kKeys && !StartsWith(line, kKeyNames[nKey])) ++nKey;
        if (nKey != kKeys && !values[nKey]) {
            p += kKeyNames[nKey].size();
            values[nKey] = p;
            if (nKey == kTotal && !(bTotal = read(p, totalKb))) return false;
            if (nKey == kAvailable) bAvailable = read(p, availableKb);
        }
        const void* pNewline = std::memchr(p, '\n', static_cast<size_t>(pEnd - p));
        if (!pNewline) break;
        p = static_cast<const char*>(pNewline) + 1;
    }
    if (!bTotal) return false;
    if (!bAvailable) {
        uint64_t kb[kKeys] = {};
        for (int nKey : {kFree, kBuffers, kCached})
            if (!values[nKey] || !read(values[nKey], kb[nKey])) return false;
        availableKb = kb[kFree] + kb[kBuffers] + kb[kCached];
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
