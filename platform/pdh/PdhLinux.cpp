// Our PDH on Linux: the three counters the program reads, from /proc, with the
// query/counter life cycle and status codes of Windows' PDH. Rate counters keep
// their last two samples, as Windows does, and need both to give a value.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pdh/Pdh.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"

namespace {

PDH_STATUS Status(DWORD dwStatus) { return static_cast<PDH_STATUS>(dwStatus); }

const char kStatPath[] = "/proc/stat";
const char kMeminfoPath[] = "/proc/meminfo";
const char kDiskstatsPath[] = "/proc/diskstats";

const uint64_t kSectorBytes = 512;  // diskstats counts 512-byte sectors whatever the device's
const int64_t kLongMax = 0x7FFFFFFF;

enum class Kind { Cpu, Memory, Disk };

// Busy and idle clock ticks summed over all processors.
struct CpuTimes {
    uint64_t busy = 0;
    uint64_t idle = 0;
};

// Sectors read plus written, per whole disk, sorted by name.
typedef std::vector<std::pair<std::string, uint64_t>> DiskSectors;

struct Sample {
    bool bValid = false;
    DWORD dwTimeMs = 0;
    CpuTimes cpu;
    uint64_t memAvailKb = 0;
    DiskSectors disks;
};

struct Counter {
    Kind kind = Kind::Cpu;
    bool bKnownInstance = true;
    int nSamples = 0;  // collections so far, counted up to 2
    bool bNewData = false;
    Sample previous;
    Sample latest;
};

struct Query {
    std::vector<uintptr_t> counters;
};

// Handles are numbers that are never reused, so a stale or foreign handle is
// recognised as such instead of being followed.
struct Registry {
    std::mutex mutex;
    uintptr_t nNextHandle = 1;
    std::map<uintptr_t, Query> queries;
    std::map<uintptr_t, Counter> counters;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

HANDLE ToHandle(uintptr_t n) { return reinterpret_cast<HANDLE>(n); }
uintptr_t FromHandle(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }

// --- Parsing the kernel's files -------------------------------------------------

// Reads up to nMax unsigned numbers separated by blanks from p; returns how many
// and leaves p after the last one read.
int ReadNumbers(const char*& p, const char* pEnd, uint64_t* pValues, int nMax) {
    int n = 0;
    while (n < nMax) {
        const char* q = p;
        while (q < pEnd && (*q == ' ' || *q == '\t')) ++q;
        if (q >= pEnd || *q < '0' || *q > '9') break;
        uint64_t value = 0;
        while (q < pEnd && *q >= '0' && *q <= '9')
            value = value * 10 + static_cast<uint64_t>(*q++ - '0');
        pValues[n++] = value;
        p = q;
    }
    return n;
}

// The next blank-separated word from p.
std::string ReadWord(const char*& p, const char* pEnd) {
    while (p < pEnd && (*p == ' ' || *p == '\t')) ++p;
    const char* pStart = p;
    while (p < pEnd && *p != ' ' && *p != '\t') ++p;
    return std::string(pStart, p);
}

// The "cpu" line of /proc/stat: user nice system idle iowait irq softirq steal
// guest guest_nice. Guest time is already inside user and nice, so it is left
// out; idle and iowait are the idle share, the rest is busy.
bool ParseCpuLine(const std::string& text, CpuTimes& times) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, 4, "cpu ") == 0) {
            uint64_t v[8] = {};
            const char* p = text.c_str() + pos + 4;
            if (ReadNumbers(p, text.c_str() + end, v, 8) < 4) return false;
            times.busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
            times.idle = v[3] + v[4];
            return true;
        }
        pos = end + 1;
    }
    return false;
}

// Block devices that only pass on another device's I/O, or hold no disk at all.
bool IsVirtualDevice(const std::string& name) {
    static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md"};
    for (const char* pszPrefix : kPrefixes)
        if (name.compare(0, std::strlen(pszPrefix), pszPrefix) == 0) return true;
    return false;
}

// Without /sys, a partition is known by its name: a disk's name followed by a
// number ("sda1"), or by "p" and a number ("nvme0n1p2", "mmcblk0p1").
bool LooksLikePartitionOf(const std::string& name, const std::string& disk) {
    if (name.size() <= disk.size() || name.compare(0, disk.size(), disk) != 0) return false;
    size_t i = disk.size();
    if (name[i] == 'p') ++i;
    if (i == name.size()) return false;
    for (; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// /proc/diskstats: major minor name, then reads completed, reads merged, sectors
// read, ms reading, writes completed, writes merged, sectors written, ...
// Only whole physical disks count: a partition's or a device mapper's bytes are
// also a disk's, and would be counted twice. /sys/block lists whole disks only,
// and of those only real devices have a "device" link.
DiskSectors ParseDiskstats(const std::string& text) {
    const bool bHaveSys = tavik::ProcPathExists("/sys/block");
    DiskSectors disks;
    std::vector<std::string> seen;  // whole-disk names so far, for the fallback
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const char* p = text.c_str() + pos;
        const char* pEnd = text.c_str() + end;
        pos = end + 1;

        uint64_t numbers[2];  // major and minor
        if (ReadNumbers(p, pEnd, numbers, 2) != 2) continue;
        std::string name = ReadWord(p, pEnd);
        uint64_t fields[7];
        if (name.empty() || ReadNumbers(p, pEnd, fields, 7) != 7) continue;
        if (IsVirtualDevice(name)) continue;

        bool bWholeDisk;
        if (bHaveSys) {
            // sysfs spells a "/" in a device name as "!".
            std::string sysName = name;
            std::replace(sysName.begin(), sysName.end(), '/', '!');
            bWholeDisk = tavik::ProcPathExists("/sys/block/" + sysName + "/device");
        } else {
            bWholeDisk = std::none_of(seen.begin(), seen.end(), [&](const std::string& disk) {
                return LooksLikePartitionOf(name, disk);
            });
        }
        if (!bWholeDisk) continue;
        seen.push_back(name);
        disks.emplace_back(std::move(name), fields[2] + fields[6]);
    }
    std::sort(disks.begin(), disks.end());
    return disks;
}

// --- Values from samples -------------------------------------------------------

uint64_t Increase(uint64_t from, uint64_t to) { return to > from ? to - from : 0; }

// Percent of the ticks between the two samples that were busy; a counter that
// went backwards counts as no time.
int64_t CpuPercent(const CpuTimes& before, const CpuTimes& after) {
    const uint64_t busy = Increase(before.busy, after.busy);
    const uint64_t idle = Increase(before.idle, after.idle);
    if (busy + idle == 0) return 0;
    return static_cast<int64_t>(busy * 100 / (busy + idle));
}

// Bytes per second over the disks seen in both samples. A disk whose counters
// went backwards (it was replaced or reset) adds nothing for this interval.
int64_t DiskBytesPerSecond(const DiskSectors& before, const DiskSectors& after, DWORD dwMs) {
    uint64_t sectors = 0;
    auto itBefore = before.begin();
    for (const auto& disk : after) {
        while (itBefore != before.end() && itBefore->first < disk.first) ++itBefore;
        if (itBefore != before.end() && itBefore->first == disk.first)
            sectors += Increase(itBefore->second, disk.second);
    }
    // Past this the product below would overflow; the value is capped anyway.
    if (sectors > UINT64_MAX / (kSectorBytes * 1000)) return kLongMax;
    const uint64_t rate = sectors * kSectorBytes * 1000 / dwMs;
    return rate > static_cast<uint64_t>(kLongMax) ? kLongMax : static_cast<int64_t>(rate);
}

// Computes the counter's value; false with the counter status when it cannot.
bool ComputeValue(const Counter& counter, int64_t& value, DWORD& dwCStatus) {
    dwCStatus = PDH_CSTATUS_INVALID_DATA;
    if (!counter.bKnownInstance) {
        dwCStatus = PDH_CSTATUS_NO_INSTANCE;
        return false;
    }
    const Sample& latest = counter.latest;
    const Sample& previous = counter.previous;
    switch (counter.kind) {
        case Kind::Memory:
            if (counter.nSamples < 1 || !latest.bValid) return false;
            value = std::min<uint64_t>(latest.memAvailKb / 1024, kLongMax);
            return true;
        case Kind::Cpu:
            if (counter.nSamples < 2 || !latest.bValid || !previous.bValid) return false;
            value = CpuPercent(previous.cpu, latest.cpu);
            return true;
        case Kind::Disk: {
            if (counter.nSamples < 2 || !latest.bValid || !previous.bValid) return false;
            const DWORD dwMs = latest.dwTimeMs - previous.dwTimeMs;  // wraps like the clock
            if (dwMs == 0) return false;                             // no interval to divide by
            value = DiskBytesPerSecond(previous.disks, latest.disks, dwMs);
            return true;
        }
    }
    return false;
}

// --- Counter paths -------------------------------------------------------------

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct CounterPath {
    std::string object;
    bool bHasInstance = false;
    std::string instance;
    std::string counter;
};

// "\Object(Instance)\Counter" or "\Object\Counter"; ERROR_SUCCESS or the status
// Windows gives for the fault.
DWORD ParseCounterPath(const char* pszPath, CounterPath& path) {
    if (*pszPath == '\0') return PDH_CSTATUS_NO_COUNTERNAME;
    if (pszPath[0] != '\\') return PDH_CSTATUS_BAD_COUNTERNAME;
    if (pszPath[1] == '\\') return PDH_CSTATUS_NO_MACHINE;
    const char* p = pszPath + 1;
    const char* pObject = p;
    while (*p && *p != '(' && *p != '\\') ++p;
    path.object.assign(pObject, p);
    if (*p == '(') {
        const char* pInstance = ++p;
        while (*p && *p != ')') ++p;
        if (*p != ')') return PDH_CSTATUS_BAD_COUNTERNAME;
        path.bHasInstance = true;
        path.instance.assign(pInstance, p);
        ++p;
    }
    if (*p != '\\') return PDH_CSTATUS_BAD_COUNTERNAME;
    path.counter = p + 1;
    if (path.object.empty() || path.counter.empty() || path.counter.find('\\') != std::string::npos)
        return PDH_CSTATUS_BAD_COUNTERNAME;
    return ERROR_SUCCESS;
}

struct CounterKind {
    const char* pszObject;
    const char* pszCounter;
    bool bHasInstances;
    const char* pszFile;
    Kind kind;
};

const CounterKind kCounterKinds[] = {
    {"Processor", "% Processor Time", true, kStatPath, Kind::Cpu},
    {"Memory", "Available MBytes", false, kMeminfoPath, Kind::Memory},
    {"PhysicalDisk", "Disk Bytes/sec", true, kDiskstatsPath, Kind::Disk},
};

// Whether the object's file holds what this counter reads.
bool HasCounterData(Kind kind, const std::string& text) {
    CpuTimes times;
    uint64_t kb;
    switch (kind) {
        case Kind::Cpu:
            return ParseCpuLine(text, times);
        case Kind::Memory:
            return tavik::FindMeminfoKb(text, "MemAvailable", kb);
        case Kind::Disk:
            return true;  // no disks is a valid answer: 0 bytes per second
    }
    return false;
}

// Reads the files the query's counters need, each once, into one sample each.
void Collect(Registry& registry, const Query& query) {
    const DWORD dwNow = timeGetTime();
    bool bRead[3] = {};
    Sample samples[3];
    for (uintptr_t nCounter : query.counters) {
        Counter& counter = registry.counters.at(nCounter);
        const int nKind = static_cast<int>(counter.kind);
        if (!bRead[nKind]) {
            bRead[nKind] = true;
            Sample& sample = samples[nKind];
            sample.dwTimeMs = dwNow;
            std::string text;
            switch (counter.kind) {
                case Kind::Cpu:
                    sample.bValid =
                        tavik::ReadProcFile(kStatPath, text) && ParseCpuLine(text, sample.cpu);
                    break;
                case Kind::Memory:
                    sample.bValid = tavik::ReadProcFile(kMeminfoPath, text) &&
                                    tavik::FindMeminfoKb(text, "MemAvailable", sample.memAvailKb);
                    break;
                case Kind::Disk:
                    sample.bValid = tavik::ReadProcFile(kDiskstatsPath, text);
                    if (sample.bValid) sample.disks = ParseDiskstats(text);
                    break;
            }
        }
        counter.previous = std::move(counter.latest);
        counter.latest = samples[nKind];
        counter.nSamples = std::min(counter.nSamples + 1, 2);
        counter.bNewData = true;
    }
}

}  // namespace

// --- The PDH calls -------------------------------------------------------------

PDH_FUNCTION PdhOpenQueryA(LPCSTR szDataSource, DWORD_PTR /*dwUserData*/, PDH_HQUERY* phQuery) {
    if (!phQuery) return Status(PDH_INVALID_ARGUMENT);
    if (szDataSource) return Status(PDH_NOT_IMPLEMENTED);
    if (!tavik::ProcPathExists("/proc")) return Status(PDH_CANNOT_CONNECT_MACHINE);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const uintptr_t nQuery = registry.nNextHandle++;
    registry.queries[nQuery];
    *phQuery = ToHandle(nQuery);
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR /*dwUserData*/,
                            PDH_HCOUNTER* phCounter) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    if (!szFullCounterPath || !phCounter) return Status(PDH_INVALID_ARGUMENT);

    CounterPath path;
    const DWORD dwParsed = ParseCounterPath(szFullCounterPath, path);
    if (dwParsed != ERROR_SUCCESS) return Status(dwParsed);

    const CounterKind* pKind = nullptr;
    for (const CounterKind& kind : kCounterKinds)
        if (EqualsNoCase(path.object, kind.pszObject)) pKind = &kind;
    if (!pKind) return Status(PDH_CSTATUS_NO_OBJECT);
    // The object is there only when its file can be read, as on a Windows
    // machine whose disk counters are switched off.
    std::string text;
    if (!tavik::ReadProcFile(pKind->pszFile, text)) return Status(PDH_CSTATUS_NO_OBJECT);
    if (!EqualsNoCase(path.counter, pKind->pszCounter) || !HasCounterData(pKind->kind, text))
        return Status(PDH_CSTATUS_NO_COUNTER);

    Counter counter;
    counter.kind = pKind->kind;
    counter.bKnownInstance = pKind->bHasInstances
                                 ? path.bHasInstance && EqualsNoCase(path.instance, "_Total")
                                 : !path.bHasInstance;
    const uintptr_t nCounter = registry.nNextHandle++;
    registry.counters.emplace(nCounter, std::move(counter));
    itQuery->second.counters.push_back(nCounter);
    *phCounter = ToHandle(nCounter);
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhAddEnglishCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath,
                                   DWORD_PTR dwUserData, PDH_HCOUNTER* phCounter) {
    return PdhAddCounterA(hQuery, szFullCounterPath, dwUserData, phCounter);
}

// This PDH always has the English entry point.
PDH_STATUS tavik::AddEnglishCounter(PDH_HQUERY hQuery, LPCSTR szFullCounterPath,
                                    DWORD_PTR dwUserData, PDH_HCOUNTER* phCounter) {
    return PdhAddEnglishCounterA(hQuery, szFullCounterPath, dwUserData, phCounter);
}

PDH_FUNCTION PdhCollectQueryData(PDH_HQUERY hQuery) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    if (itQuery->second.counters.empty()) return Status(PDH_NO_DATA);
    Collect(registry, itQuery->second);
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                         LPDWORD /*lpdwType*/, PPDH_FMT_COUNTERVALUE pValue) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto itCounter = registry.counters.find(FromHandle(hCounter));
    if (itCounter == registry.counters.end()) return Status(PDH_INVALID_HANDLE);
    if (!pValue || dwFormat != PDH_FMT_LONG) return Status(PDH_INVALID_ARGUMENT);

    Counter& counter = itCounter->second;
    int64_t value = 0;
    DWORD dwCStatus = PDH_CSTATUS_INVALID_DATA;
    if (!ComputeValue(counter, value, dwCStatus)) {
        pValue->CStatus = dwCStatus;
        return Status(PDH_INVALID_DATA);
    }
    // New data until it has been read once, as Windows reports it.
    pValue->CStatus = counter.bNewData ? PDH_CSTATUS_NEW_DATA : PDH_CSTATUS_VALID_DATA;
    pValue->longValue = static_cast<LONG>(value);
    counter.bNewData = false;
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhCloseQuery(PDH_HQUERY hQuery) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    for (uintptr_t nCounter : itQuery->second.counters) registry.counters.erase(nCounter);
    registry.queries.erase(itQuery);
    return ERROR_SUCCESS;
}
