// Our PDH on Linux: the counters the program reads, from /proc, with the
// query/counter life cycle and status codes of Windows' PDH. Rate counters keep
// their last two samples, as Windows does, and need both to give a value.
//
// It knows the paths the program adds and nothing else. What it checks
// beyond them stays because the program or its tests meet it: a query that was
// closed (each opening closes the one before), a rate read before its second
// sample, a file the kernel does not give, an empty query left open by a
// failed opening.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdh/Pdh.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "proc/WholeDisks.h"

namespace {

PDH_STATUS Status(DWORD dwStatus) { return static_cast<PDH_STATUS>(dwStatus); }

const uint64_t kSectorBytes = 512;  // diskstats counts 512-byte sectors whatever the device's
const int64_t kLongMax = 0x7FFFFFFF;
// Beyond any rate the counters can make: /proc/stat counts 100 ticks a second
// per processor, and a kernel has at most 8192 processors; no set of disks
// moves a terabyte a second. A rate past these is a counter that jumped (a
// reset, a wrap, a garbled read), not a figure.
const uint64_t kMostTicksPerSecond = 100 * 8192;
const uint64_t kMostSectorsPerSecond = (uint64_t{1} << 40) / kSectorBytes;

enum class Kind { Cpu, Memory, Disk, NetReceived, NetSent };

// The file each kind is read from: both network counters from /proc/net/dev.
enum Source { kStat, kMeminfo, kDiskstats, kNetDev, kSources };
Source SourceOf(Kind kind) {
    switch (kind) {
        case Kind::Cpu:
            return kStat;
        case Kind::Memory:
            return kMeminfo;
        case Kind::Disk:
            return kDiskstats;
        case Kind::NetReceived:
        case Kind::NetSent:
            break;
    }
    return kNetDev;
}
bool IsWildcard(Kind kind) { return SourceOf(kind) == kNetDev; }

// The paths the program adds, exactly as it spells them.
const struct {
    const char* pszPath;
    Kind kind;
} kServedCounters[] = {
    {"\\Processor(_Total)\\% Processor Time", Kind::Cpu},
    {"\\Memory\\Available MBytes", Kind::Memory},
    {"\\PhysicalDisk(_Total)\\Disk Bytes/sec", Kind::Disk},
    {"\\Network Interface(*)\\Bytes Received/sec", Kind::NetReceived},
    {"\\Network Interface(*)\\Bytes Sent/sec", Kind::NetSent},
};

// Bytes received and sent, per interface but loopback, sorted by name.
struct NetBytes {
    std::string name;
    uint64_t received = 0;
    uint64_t sent = 0;
};

// One collection of one file: its text as read, and the figures parsed from
// it, which are parsed only once a counter's value is asked for. A collection
// reads the file of each counter in the query, as PDH samples every counter,
// so a rate always covers the time since the collection before; but a page
// that shows no disk figure reads no disk's value, and the text of
// /proc/diskstats is then never parsed.
struct Sample {
    bool bRead = false;  // the file could be read
    DWORD dwTimeMs = 0;
    tavik::CProcText text;  // read into directly, and kept between collections, so
                            // that a sample neither copies nor allocates
    bool bParsed = false;
    bool bFigure = false;  // once parsed: the text held the counter's figure
    tavik::CpuTimes cpu;
    uint64_t memAvailKb = 0;
    tavik::DiskSectors disks;
    std::vector<NetBytes> interfaces;

    bool Valid() const { return bRead && bFigure; }
};

// The file behind each kind of counter, kept open between samples, its last
// two samples, and what /sys says of the disks.
struct Sources {
    explicit Sources(const tavik::CProcRoot& root)
        : files{{root, "/proc/stat", tavik::CProcFile::Records::One},
                {root, "/proc/meminfo", tavik::CProcFile::Records::One},
                {root, "/proc/diskstats", tavik::CProcFile::Records::Many},
                {root, "/proc/net/dev", tavik::CProcFile::Records::Many}},
          wholeDisks(root) {}
    tavik::CProcFile files[kSources];
    tavik::CWholeDisks wholeDisks;
    // Kept from one collection to the next, so that a sample allocates nothing.
    std::vector<tavik::DiskstatsLine> diskLines;
    std::vector<tavik::NetDevLine> netLines;
    Sample samples[kSources][2];
    int nLatest[kSources] = {};  // which of the two is the latest

    Sample& Latest(Source source) { return samples[source][nLatest[source]]; }
    Sample& Previous(Source source) { return samples[source][1 - nLatest[source]]; }
};

struct Counter {
    Kind kind = Kind::Cpu;
    Sources* pSources = nullptr;  // its query's
    int nSamples = 0;             // collections since it was added, counted up to 2
    bool bNewData = false;
};

typedef std::map<uintptr_t, Counter> Counters;  // by handle

// A query's counters, read from the files under the root it was opened on.
struct Query {
    explicit Query(const tavik::CProcRoot& root) : pSources(new Sources(root)) {}
    std::vector<Counters::iterator> counters;  // where each is in the registry's
    std::unique_ptr<Sources> pSources;
};

// One interface's rate between two samples.
struct InstanceValue {
    const std::string* pName;
    bool bValid;
    uint64_t bytesPerSecond;
};

// Handles are numbers that are never reused, so a stale or foreign handle is
// recognised as such instead of being followed.
struct Registry {
    uintptr_t nNextHandle = 1;
    std::map<uintptr_t, Query> queries;
    Counters counters;
    std::vector<InstanceValue> instances;  // kept, so that reading them allocates nothing
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

HANDLE ToHandle(uintptr_t n) { return reinterpret_cast<HANDLE>(n); }
uintptr_t FromHandle(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }

// --- Samples from the kernel's files ---------------------------------------------

// Parses the sample's text for the kind's figure, once.
void Parse(Sources& sources, Kind kind, Sample& sample) {
    if (sample.bParsed) return;
    sample.bParsed = true;
    sample.bFigure = false;
    if (!sample.bRead) return;
    const std::string_view text = sample.text.Text();
    switch (kind) {
        case Kind::Cpu:
            sample.bFigure = tavik::ParseCpuLine(text, sample.cpu);
            break;
        case Kind::Memory: {
            tavik::MemoryFigures memory;
            sample.bFigure = tavik::ParseMeminfo(text, memory);
            sample.memAvailKb = memory.availableKb;
            break;
        }
        case Kind::Disk:
            // No disks is a valid answer: 0 bytes per second. A file with
            // text but not one disk's line in it is garbled, not that.
            tavik::ParseDiskstats(text, sources.diskLines);
            sources.wholeDisks.Select(sources.diskLines, sample.disks);
            sample.bFigure = !sources.diskLines.empty() ||
                             text.find_first_not_of(" \t\n") == std::string_view::npos;
            break;
        case Kind::NetReceived:
        case Kind::NetSent: {
            // No interface but loopback is a valid answer too: no instances.
            tavik::ParseNetDev(text, sources.netLines);
            std::sort(sources.netLines.begin(), sources.netLines.end(),
                      [](const auto& a, const auto& b) { return a.name < b.name; });
            sample.interfaces.clear();
            for (const tavik::NetDevLine& line : sources.netLines)
                if (line.name != "lo")
                    sample.interfaces.push_back({std::string(line.name), line.received, line.sent});
            sample.bFigure = true;
            break;
        }
    }
}

// Reads the kind's file into sample, to be parsed when asked for.
void ReadSample(Sources& sources, Source source, DWORD dwNow, Sample& sample) {
    sample.dwTimeMs = dwNow;
    sample.bParsed = false;
    sample.bRead = sources.files[source].Read(sample.text);
}

// The counter's last two samples, parsed.
const Sample& LatestOf(const Counter& counter) {
    Sources& sources = *counter.pSources;
    Sample& sample = sources.Latest(SourceOf(counter.kind));
    Parse(sources, counter.kind, sample);
    return sample;
}
const Sample& PreviousOf(const Counter& counter) {
    Sources& sources = *counter.pSources;
    Sample& sample = sources.Previous(SourceOf(counter.kind));
    Parse(sources, counter.kind, sample);
    return sample;
}

// --- Values from samples -------------------------------------------------------
//
// A counter that went backwards (the kernel reset it, a disk was replaced) or
// moved further than any machine could in the interval gives no value for it:
// the read fails, and the rate starts again from the latest sample.

// The counter's increase from one sample to the next; false when it went backwards.
bool Increase(uint64_t from, uint64_t to, uint64_t& increase) {
    if (to < from) return false;
    increase = to - from;
    return true;
}

// No more than nPerSecond could give in dwMs, with a second to spare for the
// samples' timing. nPerSecond is below 2^32: the product cannot overflow.
bool Possible(uint64_t amount, uint64_t nPerSecond, DWORD dwMs) {
    return amount <= nPerSecond * (uint64_t{dwMs} + 1000u) / 1000u;
}

// Percent of the ticks between the two samples that were busy.
bool CpuPercent(const tavik::CpuTimes& before, const tavik::CpuTimes& after, DWORD dwMs,
                int64_t& value) {
    uint64_t busy = 0;
    uint64_t idle = 0;
    if (!Increase(before.busy, after.busy, busy) || !Increase(before.idle, after.idle, idle))
        return false;
    if (busy > UINT64_MAX - idle || !Possible(busy + idle, kMostTicksPerSecond, dwMs)) return false;
    value = busy + idle == 0 ? 0 : static_cast<int64_t>(busy * 100 / (busy + idle));
    return true;
}

// Bytes per second over the disks seen in both samples, capped at the long
// value's largest. Disks of which none was there before have no interval yet:
// no rate, rather than 0.
bool DiskBytesPerSecond(const tavik::DiskSectors& before, const tavik::DiskSectors& after,
                        DWORD dwMs, int64_t& value) {
    uint64_t sectors = 0;
    bool bAnyInBoth = false;
    auto itBefore = before.begin();
    for (const auto& disk : after) {
        while (itBefore != before.end() && itBefore->first < disk.first) ++itBefore;
        if (itBefore == before.end() || itBefore->first != disk.first) continue;
        bAnyInBoth = true;
        uint64_t increase = 0;
        if (!Increase(itBefore->second, disk.second, increase)) return false;
        if (increase > UINT64_MAX - sectors) return false;
        sectors += increase;
    }
    if (!bAnyInBoth && !after.empty()) return false;
    if (!Possible(sectors, kMostSectorsPerSecond, dwMs)) return false;
    // Past this the product below would overflow; the value is capped anyway.
    if (sectors > UINT64_MAX / (kSectorBytes * 1000)) {
        value = kLongMax;
        return true;
    }
    const uint64_t rate = sectors * kSectorBytes * 1000 / dwMs;
    value = rate > static_cast<uint64_t>(kLongMax) ? kLongMax : static_cast<int64_t>(rate);
    return true;
}

// Computes the counter's value; false when it cannot.
bool ComputeValue(const Counter& counter, int64_t& value) {
    if (counter.kind == Kind::Memory) {
        if (counter.nSamples < 1) return false;
        const Sample& latest = LatestOf(counter);
        if (!latest.Valid()) return false;
        value = std::min<uint64_t>(latest.memAvailKb / 1024, kLongMax);
        return true;
    }
    if (IsWildcard(counter.kind)) return false;  // read as instances, below
    if (counter.nSamples < 2) return false;
    const Sample& latest = LatestOf(counter);
    const Sample& previous = PreviousOf(counter);
    if (!latest.Valid() || !previous.Valid()) return false;
    const DWORD dwMs = latest.dwTimeMs - previous.dwTimeMs;  // wraps like the clock
    if (counter.kind == Kind::Cpu) return CpuPercent(previous.cpu, latest.cpu, dwMs, value);
    if (dwMs == 0) return false;  // no interval to divide by
    return DiskBytesPerSecond(previous.disks, latest.disks, dwMs, value);
}

// The instances of a network counter seen in both of its last samples; false
// when there are not two to compare.
bool ComputeInstances(const Counter& counter, std::vector<InstanceValue>& instances) {
    instances.clear();
    if (counter.nSamples < 2) return false;
    const Sample& latest = LatestOf(counter);
    const Sample& previous = PreviousOf(counter);
    if (!latest.Valid() || !previous.Valid()) return false;
    const DWORD dwMs = latest.dwTimeMs - previous.dwTimeMs;
    if (dwMs == 0) return false;
    const bool bReceived = counter.kind == Kind::NetReceived;
    auto itBefore = previous.interfaces.begin();
    for (const NetBytes& now : latest.interfaces) {
        while (itBefore != previous.interfaces.end() && itBefore->name < now.name) ++itBefore;
        if (itBefore == previous.interfaces.end() || itBefore->name != now.name) continue;
        const uint64_t before = bReceived ? itBefore->received : itBefore->sent;
        const uint64_t after = bReceived ? now.received : now.sent;
        if (after < before) {
            instances.push_back({&now.name, false, 0});
            continue;
        }
        const uint64_t bytes = after - before;
        const uint64_t rate = bytes > UINT64_MAX / 1000 ? UINT64_MAX / dwMs : bytes * 1000 / dwMs;
        instances.push_back({&now.name, true, rate});
    }
    return true;
}

// Reads the files the query's counters need, each once, into one sample each.
void Collect(const Query& query) {
    const DWORD dwNow = timeGetTime();
    bool bRead[kSources] = {};
    Sources& sources = *query.pSources;
    for (const Counters::iterator& itCounter : query.counters) {
        Counter& counter = itCounter->second;
        const Source source = SourceOf(counter.kind);
        if (!bRead[source]) {
            bRead[source] = true;
            sources.nLatest[source] = 1 - sources.nLatest[source];
            ReadSample(sources, source, dwNow, sources.Latest(source));
        }
        counter.nSamples = std::min(counter.nSamples + 1, 2);
        counter.bNewData = true;
    }
}

}  // namespace

// --- The PDH calls -------------------------------------------------------------

PDH_FUNCTION PdhOpenQueryA(LPCSTR szDataSource, DWORD_PTR /*dwUserData*/, PDH_HQUERY* phQuery) {
    if (szDataSource) return Status(PDH_INVALID_ARGUMENT);
    return tavik::OpenQuery(tavik::CMachine(), phQuery);
}

PDH_STATUS tavik::OpenQuery(const CMachine& machine, PDH_HQUERY* phQuery) {
    if (!phQuery) return Status(PDH_INVALID_ARGUMENT);
    const CProcRoot& root = ProcRootOf(machine);
    if (!root.Exists("/proc")) return Status(PDH_CANNOT_CONNECT_MACHINE);
    Registry& registry = TheRegistry();
    const uintptr_t nQuery = registry.nNextHandle++;
    registry.queries.emplace(nQuery, Query(root));
    *phQuery = ToHandle(nQuery);
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR /*dwUserData*/,
                            PDH_HCOUNTER* phCounter) {
    Registry& registry = TheRegistry();
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    if (!szFullCounterPath || !phCounter) return Status(PDH_INVALID_ARGUMENT);

    const auto* pServed = std::find_if(
        std::begin(kServedCounters), std::end(kServedCounters),
        [&](const auto& served) { return !std::strcmp(served.pszPath, szFullCounterPath); });
    if (pServed == std::end(kServedCounters)) return Status(PDH_CSTATUS_NO_COUNTER);
    // The file is read and parsed once now, to refuse a counter it cannot give.
    Sources& sources = *itQuery->second.pSources;
    Sample sample;
    ReadSample(sources, SourceOf(pServed->kind), timeGetTime(), sample);
    if (!sample.bRead) return Status(PDH_CSTATUS_NO_OBJECT);
    Parse(sources, pServed->kind, sample);
    if (!sample.bFigure) return Status(PDH_CSTATUS_NO_COUNTER);

    Counter counter;
    counter.kind = pServed->kind;
    counter.pSources = &sources;
    const uintptr_t nCounter = registry.nNextHandle++;
    itQuery->second.counters.push_back(registry.counters.emplace(nCounter, counter).first);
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
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    if (itQuery->second.counters.empty()) return Status(PDH_NO_DATA);
    Collect(itQuery->second);
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                         LPDWORD /*lpdwType*/, PPDH_FMT_COUNTERVALUE pValue) {
    Registry& registry = TheRegistry();
    auto itCounter = registry.counters.find(FromHandle(hCounter));
    if (itCounter == registry.counters.end()) return Status(PDH_INVALID_HANDLE);
    if (!pValue || dwFormat != PDH_FMT_LONG) return Status(PDH_INVALID_ARGUMENT);

    Counter& counter = itCounter->second;
    if (IsWildcard(counter.kind)) return Status(PDH_INVALID_ARGUMENT);
    int64_t value = 0;
    if (!ComputeValue(counter, value)) {
        pValue->CStatus = PDH_CSTATUS_INVALID_DATA;
        return Status(PDH_INVALID_DATA);
    }
    // New data until it has been read once, as Windows reports it.
    pValue->CStatus = counter.bNewData ? PDH_CSTATUS_NEW_DATA : PDH_CSTATUS_VALID_DATA;
    pValue->longValue = static_cast<LONG>(value);
    counter.bNewData = false;
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhGetFormattedCounterArrayA(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                          LPDWORD lpdwBufferSize, LPDWORD lpdwItemCount,
                                          PPDH_FMT_COUNTERVALUE_ITEM_A ItemBuffer) {
    Registry& registry = TheRegistry();
    auto itCounter = registry.counters.find(FromHandle(hCounter));
    if (itCounter == registry.counters.end()) return Status(PDH_INVALID_HANDLE);
    if (!lpdwBufferSize || !lpdwItemCount ||
        (dwFormat != PDH_FMT_LONG && dwFormat != PDH_FMT_LARGE))
        return Status(PDH_INVALID_ARGUMENT);
    Counter& counter = itCounter->second;
    if (!IsWildcard(counter.kind)) return Status(PDH_INVALID_ARGUMENT);

    std::vector<InstanceValue>& instances = registry.instances;
    if (!ComputeInstances(counter, instances)) return Status(PDH_INVALID_DATA);
    DWORD dwNeeded = static_cast<DWORD>(instances.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_A));
    for (const InstanceValue& instance : instances)
        dwNeeded += static_cast<DWORD>(instance.pName->size() + 1);
    *lpdwItemCount = static_cast<DWORD>(instances.size());
    if (*lpdwBufferSize < dwNeeded || !ItemBuffer) {
        *lpdwBufferSize = dwNeeded;
        return Status(PDH_MORE_DATA);
    }
    *lpdwBufferSize = dwNeeded;

    char* pNames = reinterpret_cast<char*>(ItemBuffer + instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        const InstanceValue& instance = instances[i];
        PDH_FMT_COUNTERVALUE_ITEM_A& item = ItemBuffer[i];
        std::memcpy(pNames, instance.pName->c_str(), instance.pName->size() + 1);
        item.szName = pNames;
        pNames += instance.pName->size() + 1;
        item.FmtValue.CStatus =
            instance.bValid ? (counter.bNewData ? PDH_CSTATUS_NEW_DATA : PDH_CSTATUS_VALID_DATA)
                            : PDH_CSTATUS_INVALID_DATA;
        const uint64_t rate = instance.bytesPerSecond;
        if (dwFormat == PDH_FMT_LONG)
            item.FmtValue.longValue =
                static_cast<LONG>(std::min<uint64_t>(rate, static_cast<uint64_t>(kLongMax)));
        else
            item.FmtValue.largeValue =
                static_cast<LONGLONG>(std::min<uint64_t>(rate, static_cast<uint64_t>(INT64_MAX)));
    }
    counter.bNewData = false;
    return ERROR_SUCCESS;
}

PDH_FUNCTION PdhCloseQuery(PDH_HQUERY hQuery) {
    Registry& registry = TheRegistry();
    auto itQuery = registry.queries.find(FromHandle(hQuery));
    if (itQuery == registry.queries.end()) return Status(PDH_INVALID_HANDLE);
    for (const Counters::iterator& itCounter : itQuery->second.counters)
        registry.counters.erase(itCounter);
    registry.queries.erase(itQuery);
    return ERROR_SUCCESS;
}
