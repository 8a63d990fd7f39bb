// pdh.dll for the end-to-end tests: the PDH calls the program makes, with
// figures chosen by the test instead of measured (wine's PDH has no memory or
// disk counters). It keeps PDH's documented rules that the program relies on:
// the English counter paths, a status for every call, and rate counters that
// have a value only from their second collection on.
//
// Built twice: as the pdh.dll of Windows Vista and later, with
// PdhAddEnglishCounterA, and with TAVIK_TEST_PDH_NO_ENGLISH_ENTRY as that of
// an older Windows, without it.
//
// Environment:
//   TAVIK_TEST_PDH_CPU, TAVIK_TEST_PDH_MEM_MB, TAVIK_TEST_PDH_DISK_BPS
//       the processor load (percent), available memory (MB), disk bytes/s
//   TAVIK_TEST_PDH_LOCALISED=1              a Windows in another display language:
//                                           PdhAddCounterA refuses the English
//                                           paths with PDH_CSTATUS_NO_OBJECT, as it
//                                           takes only that language's names (which
//                                           are not served); PdhAddEnglishCounterA
//                                           takes them
//   TAVIK_TEST_PDH_FAIL_OPEN=STATUS         PdhOpenQueryA fails with STATUS (hex)
//   TAVIK_TEST_PDH_FAIL_ADD=NAME:STATUS     adding counter NAME (cpu, mem, disk)
//                                           fails with STATUS (hex), through
//                                           either call
//   TAVIK_TEST_PDH_NET=NAME:IN:OUT,...      the instances of "\Network Interface(*)",
//                                           each with its bytes received and sent a
//                                           second ("?" for a value PDH cannot give
//                                           this time); unset, there is no such
//                                           object
//   TAVIK_TEST_PDH_THERMAL=NAME:KELVIN,...  the instances of "\Thermal Zone
//                                           Information(*)", likewise
//   TAVIK_TEST_PDH_CPUS=N:PERCENT,...       the instances of "\Processor(*)\%
//                                           Processor Time": each processor's number
//                                           and load; "_Total", their mean, after
//                                           them, as PDH lists it
//   TAVIK_TEST_PDH_PROCESSES=NAME:CPU:BYTES:PID,...  the instances of "\Process(*)"
//                                           ("% Processor Time", of one processor,
//                                           "Working Set", "ID Process"), NAME as the
//                                           image's name without ".exe"; "Idle" (the
//                                           idle time of four processors) before them
//                                           and "_Total" (the sums) after, as Windows
//                                           has them. Processes of one name are each
//                                           that name in the array, as
//                                           PdhGetFormattedCounterArray names them
//                                           (only the expanded paths number them)
//   TAVIK_TEST_PDH_PROCESS_NAMES=indexed    ... but "NAME#1", "NAME#2" for the second
//                                           and later, as System Monitor shows them
//   TAVIK_TEST_PDH_GPU=INSTANCE:PERCENT,... the instances of
//                                           "\GPU Engine(*)\Utilization Percentage",
//                                           named as Windows names them:
//                                           "pid_1234_luid_0x00000000_0x0000D1F2_
//                                           phys_0_eng_0_engtype_3D"
//   VARIABLE_LATER=N;LIST                   for any of the lists above: from the
//                                           query's Nth collection on, LIST instead
//                                           (instances that come and go)
//   TAVIK_TEST_PDH_SHORT_BUFFER=invalid-argument  a buffer given to
//                                           PdhGetFormattedCounterArrayA with a size
//                                           that is not 0 but too small is refused with
//                                           PDH_INVALID_ARGUMENT, as some releases do;
//                                           else with PDH_MORE_DATA and the size left
//                                           as it came, which the documentation says
//                                           not to rely on
//   A "%" counter's values are capped at 100 unless PDH_FMT_NOCAP100 is asked for.
//   TAVIK_TEST_PDH_LOG=FILE                 every open, add and close is appended
//                                           to FILE, one line each: "add" for
//                                           PdhAddCounterA, "add-english" for
//                                           PdhAddEnglishCounterA
#include <pdh.h>
#include <pdhmsg.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a wildcard object serves besides the instances the test lists.
enum class Extra { None, ProcessorTotal, ProcessIdleAndTotal };

struct CounterKind {
    const char* pszName;  // as the environment names it
    const char* pszPath;
    const char* pszValueVariable;
    bool bRate;             // needs two collections before it has a value
    int nField;             // for a wildcard counter: which field of each instance, from 1; else 0
    bool bPercent = false;  // capped at 100 unless asked not to be
    Extra extra = Extra::None;
};

const CounterKind kKinds[] = {
    {"cpu", "\\Processor(_Total)\\% Processor Time", "TAVIK_TEST_PDH_CPU", true, 0, true},
    {"mem", "\\Memory\\Available MBytes", "TAVIK_TEST_PDH_MEM_MB", false, 0},
    {"disk", "\\PhysicalDisk(_Total)\\Disk Bytes/sec", "TAVIK_TEST_PDH_DISK_BPS", true, 0},
    {"net-in", "\\Network Interface(*)\\Bytes Received/sec", "TAVIK_TEST_PDH_NET", true, 1},
    {"net-out", "\\Network Interface(*)\\Bytes Sent/sec", "TAVIK_TEST_PDH_NET", true, 2},
    {"thermal", "\\Thermal Zone Information(*)\\Temperature", "TAVIK_TEST_PDH_THERMAL", false, 1},
    {"cpus", "\\Processor(*)\\% Processor Time", "TAVIK_TEST_PDH_CPUS", true, 1, true,
     Extra::ProcessorTotal},
    {"process-cpu", "\\Process(*)\\% Processor Time", "TAVIK_TEST_PDH_PROCESSES", true, 1, true,
     Extra::ProcessIdleAndTotal},
    {"process-memory", "\\Process(*)\\Working Set", "TAVIK_TEST_PDH_PROCESSES", false, 2, false,
     Extra::ProcessIdleAndTotal},
    {"process-id", "\\Process(*)\\ID Process", "TAVIK_TEST_PDH_PROCESSES", false, 3, false,
     Extra::ProcessIdleAndTotal},
    {"gpu", "\\GPU Engine(*)\\Utilization Percentage", "TAVIK_TEST_PDH_GPU", true, 1, true},
};

constexpr DWORD kQueryMagic = 0x51756572;    // "Quer"
constexpr DWORD kCounterMagic = 0x436e7472;  // "Cntr"

struct Query;

struct Counter {
    DWORD dwMagic = kCounterMagic;
    const CounterKind* pKind = nullptr;
    Query* pQuery = nullptr;
    Counter* pNext = nullptr;
};

struct Query {
    DWORD dwMagic = kQueryMagic;
    Counter* pCounters = nullptr;
    int nCollections = 0;
};

CRITICAL_SECTION g_lock;

class CLock {
public:
    CLock() { EnterCriticalSection(&g_lock); }
    ~CLock() { LeaveCriticalSection(&g_lock); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;
};

// A list of instances may be long: the value is read at whatever length it has.
std::string Environment(const char* pszName) {
    std::string value(1024, '\0');
    DWORD n = GetEnvironmentVariableA(pszName, &value[0], static_cast<DWORD>(value.size()));
    if (n >= value.size()) {
        value.resize(n);
        n = GetEnvironmentVariableA(pszName, &value[0], static_cast<DWORD>(value.size()));
    }
    if (n == 0 || n >= value.size()) return std::string();
    value.resize(n);
    return value;
}

PDH_STATUS ParseStatus(const std::string& text) {
    return static_cast<PDH_STATUS>(std::strtoul(text.c_str(), nullptr, 16));
}

void Log(const std::string& line) {
    std::string path = Environment("TAVIK_TEST_PDH_LOG");
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
}

std::string Hex(DWORD dw) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "%08lx", static_cast<unsigned long>(dw));
    return sz;
}

// A wildcard counter's object is there only when the test lists its instances.
const CounterKind* KindOfPath(LPCSTR pszPath) {
    for (const CounterKind& kind : kKinds) {
        if (lstrcmpiA(kind.pszPath, pszPath) != 0) continue;
        if (kind.nField && Environment(kind.pszValueVariable).empty()) return nullptr;
        return &kind;
    }
    return nullptr;
}

// A wildcard counter's instances, from "NAME:A:B,NAME:A:B": each name and its
// field nField, "?" for none.
struct Instance {
    std::string name;
    bool bValid;
    double value;
};
std::vector<Instance> Instances(const std::string& list, int nField) {
    std::vector<Instance> instances;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t colon = item.find(':', from);
            fields.push_back(item.substr(from, colon == std::string::npos ? colon : colon - from));
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
        if (static_cast<int>(fields.size()) <= nField) continue;
        const std::string& value = fields[static_cast<size_t>(nField)];
        instances.push_back({fields[0], value != "?", std::strtod(value.c_str(), nullptr)});
    }
    return instances;
}

// The list a kind's instances come from at the query's nCollections-th
// collection: VARIABLE, or VARIABLE_LATER's from its collection on.
std::string InstanceList(const CounterKind& kind, int nCollections) {
    const std::string later = Environment((std::string(kind.pszValueVariable) + "_LATER").c_str());
    const size_t semicolon = later.find(';');
    if (semicolon != std::string::npos &&
        nCollections >= std::atoi(later.substr(0, semicolon).c_str()))
        return later.substr(semicolon + 1);
    return Environment(kind.pszValueVariable);
}

// Every instance the object has, as PDH lists them: the test's, and those the
// system adds.
std::vector<Instance> ServedInstances(const CounterKind& kind, int nCollections) {
    std::vector<Instance> instances = Instances(InstanceList(kind, nCollections), kind.nField);
    if (kind.extra == Extra::ProcessorTotal) {
        double sum = 0;
        int nValid = 0;
        for (const Instance& instance : instances) {
            if (!instance.bValid) continue;
            sum += instance.value;
            ++nValid;
        }
        instances.push_back({"_Total", nValid > 0, nValid > 0 ? sum / nValid : 0});
    } else if (kind.extra == Extra::ProcessIdleAndTotal) {
        // Four processors, idle but for what the processes take: the idle
        // "process" takes the most processor time of all.
        const double kIdle[] = {0, 390, 8192, 0};  // by field: cpu, working set, id
        instances.insert(instances.begin(), {"Idle", true, kIdle[kind.nField]});
        double sum = 0;
        for (const Instance& instance : instances)
            if (instance.bValid) sum += instance.value;
        instances.push_back({"_Total", true, kind.nField == 3 ? 0 : sum});
        if (Environment("TAVIK_TEST_PDH_PROCESS_NAMES") == "indexed") {
            std::vector<std::string> names;
            for (const Instance& instance : instances) names.push_back(instance.name);
            for (size_t i = 0; i < instances.size(); ++i) {
                const auto nBefore = std::count(
                    names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
                if (nBefore) instances[i].name += "#" + std::to_string(nBefore);
            }
        }
    }
    return instances;
}

// A value as the format asks for it: a percentage capped at 100 unless
// PDH_FMT_NOCAP100, as PDH formats it.
void SetValue(PDH_FMT_COUNTERVALUE& value, const CounterKind& kind, DWORD dwFormat, double number) {
    if (kind.bPercent && !(dwFormat & PDH_FMT_NOCAP100) && number > 100) number = 100;
    if (dwFormat & PDH_FMT_LONG)
        value.longValue = static_cast<LONG>(number);
    else if (dwFormat & PDH_FMT_DOUBLE)
        value.doubleValue = number;
    else
        value.largeValue = static_cast<LONGLONG>(number);
}

Query* AsQuery(PDH_HQUERY hQuery) {
    Query* pQuery = static_cast<Query*>(hQuery);
    return pQuery && pQuery->dwMagic == kQueryMagic ? pQuery : nullptr;
}

Counter* AsCounter(PDH_HCOUNTER hCounter) {
    Counter* pCounter = static_cast<Counter*>(hCounter);
    return pCounter && pCounter->dwMagic == kCounterMagic ? pCounter : nullptr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*pReserved*/) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_lock);
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" {

PDH_STATUS WINAPI PdhOpenQueryA(LPCSTR szDataSource, DWORD_PTR /*dwUserData*/,
                                PDH_HQUERY* phQuery) {
    CLock lock;
    if (!phQuery) return PDH_INVALID_ARGUMENT;
    // Only the real-time source is served; a log file is not.
    if (szDataSource) return PDH_INVALID_ARGUMENT;
    std::string fail = Environment("TAVIK_TEST_PDH_FAIL_OPEN");
    if (!fail.empty()) {
        PDH_STATUS status = ParseStatus(fail);
        Log("open " + Hex(status));
        return status;
    }
    *phQuery = new Query;
    Log("open " + Hex(ERROR_SUCCESS));
    return ERROR_SUCCESS;
}

}  // extern "C"

namespace {

// Both ways of adding a counter; bEnglish for PdhAddEnglishCounterA.
PDH_STATUS AddCounter(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, PDH_HCOUNTER* phCounter,
                      bool bEnglish) {
    CLock lock;
    Query* pQuery = AsQuery(hQuery);
    PDH_STATUS status = ERROR_SUCCESS;
    const CounterKind* pKind = nullptr;
    if (!pQuery) {
        status = PDH_INVALID_HANDLE;
    } else if (!szFullCounterPath || !phCounter) {
        status = PDH_INVALID_ARGUMENT;
    } else if (!(pKind = KindOfPath(szFullCounterPath))) {
        status = PDH_CSTATUS_NO_OBJECT;
    } else if (!bEnglish && Environment("TAVIK_TEST_PDH_LOCALISED") == "1") {
        status = PDH_CSTATUS_NO_OBJECT;
    } else {
        std::string fail = Environment("TAVIK_TEST_PDH_FAIL_ADD");
        std::string::size_type colon = fail.find(':');
        if (colon != std::string::npos && fail.compare(0, colon, pKind->pszName) == 0) {
            status = ParseStatus(fail.substr(colon + 1));
        }
    }
    Log(std::string(bEnglish ? "add-english " : "add ") +
        (szFullCounterPath ? szFullCounterPath : "(null)") + " " + Hex(status));
    if (status != ERROR_SUCCESS) return status;

    Counter* pCounter = new Counter;
    pCounter->pKind = pKind;
    pCounter->pQuery = pQuery;
    pCounter->pNext = pQuery->pCounters;
    pQuery->pCounters = pCounter;
    *phCounter = pCounter;
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

PDH_STATUS WINAPI PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath,
                                 DWORD_PTR /*dwUserData*/, PDH_HCOUNTER* phCounter) {
    return AddCounter(hQuery, szFullCounterPath, phCounter, false);
}

#ifndef TAVIK_TEST_PDH_NO_ENGLISH_ENTRY
PDH_STATUS WINAPI PdhAddEnglishCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath,
                                        DWORD_PTR /*dwUserData*/, PDH_HCOUNTER* phCounter) {
    return AddCounter(hQuery, szFullCounterPath, phCounter, true);
}
#endif

PDH_STATUS WINAPI PdhCollectQueryData(PDH_HQUERY hQuery) {
    CLock lock;
    Query* pQuery = AsQuery(hQuery);
    if (!pQuery) return PDH_INVALID_HANDLE;
    if (!pQuery->pCounters) return PDH_NO_DATA;
    ++pQuery->nCollections;
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                              LPDWORD lpdwType, PPDH_FMT_COUNTERVALUE pValue) {
    CLock lock;
    Counter* pCounter = AsCounter(hCounter);
    if (!pCounter) return PDH_INVALID_HANDLE;
    if (!pValue) return PDH_INVALID_ARGUMENT;
    if (lpdwType) *lpdwType = 0;
    if (pCounter->pKind->nField) return PDH_INVALID_ARGUMENT;  // read as an array
    int nNeeded = pCounter->pKind->bRate ? 2 : 1;
    if (pCounter->pQuery->nCollections < nNeeded) {
        // The record's value is left as it was, as PDH leaves it.
        pValue->CStatus = PDH_CSTATUS_INVALID_DATA;
        return PDH_INVALID_DATA;
    }
    if (!(dwFormat & (PDH_FMT_LONG | PDH_FMT_DOUBLE | PDH_FMT_LARGE))) return PDH_INVALID_ARGUMENT;
    const long nValue =
        std::strtol(Environment(pCounter->pKind->pszValueVariable).c_str(), nullptr, 10);
    pValue->CStatus = PDH_CSTATUS_VALID_DATA;
    SetValue(*pValue, *pCounter->pKind, dwFormat, nValue);
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhGetFormattedCounterArrayA(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                               LPDWORD lpdwBufferSize, LPDWORD lpdwItemCount,
                                               PPDH_FMT_COUNTERVALUE_ITEM_A ItemBuffer) {
    CLock lock;
    Counter* pCounter = AsCounter(hCounter);
    if (!pCounter) return PDH_INVALID_HANDLE;
    if (!lpdwBufferSize || !lpdwItemCount || !pCounter->pKind->nField) return PDH_INVALID_ARGUMENT;
    if (!(dwFormat & (PDH_FMT_LONG | PDH_FMT_DOUBLE | PDH_FMT_LARGE))) return PDH_INVALID_ARGUMENT;
    if (pCounter->pQuery->nCollections < (pCounter->pKind->bRate ? 2 : 1)) return PDH_INVALID_DATA;

    const std::vector<Instance> instances =
        ServedInstances(*pCounter->pKind, pCounter->pQuery->nCollections);
    DWORD dwNeeded = static_cast<DWORD>(instances.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_A));
    for (const Instance& instance : instances)
        dwNeeded += static_cast<DWORD>(instance.name.size() + 1);
    *lpdwItemCount = static_cast<DWORD>(instances.size());
    // Asked with no buffer: the size it needs.
    if (*lpdwBufferSize == 0) {
        *lpdwBufferSize = dwNeeded;
        return PDH_MORE_DATA;
    }
    if (!ItemBuffer) return PDH_INVALID_ARGUMENT;
    // Given one too small: no size to rely on.
    if (*lpdwBufferSize < dwNeeded) {
        *lpdwItemCount = 0;
        if (Environment("TAVIK_TEST_PDH_SHORT_BUFFER") == "invalid-argument")
            return PDH_INVALID_ARGUMENT;
        return PDH_MORE_DATA;
    }
    *lpdwBufferSize = dwNeeded;
    char* pNames = reinterpret_cast<char*>(ItemBuffer + instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        PDH_FMT_COUNTERVALUE_ITEM_A& item = ItemBuffer[i];
        std::memcpy(pNames, instances[i].name.c_str(), instances[i].name.size() + 1);
        item.szName = pNames;
        pNames += instances[i].name.size() + 1;
        item.FmtValue.CStatus =
            instances[i].bValid ? PDH_CSTATUS_VALID_DATA : PDH_CSTATUS_INVALID_DATA;
        SetValue(item.FmtValue, *pCounter->pKind, dwFormat,
                 instances[i].bValid ? instances[i].value : 0);
    }
    return ERROR_SUCCESS;
}

PDH_STATUS WINAPI PdhCloseQuery(PDH_HQUERY hQuery) {
    CLock lock;
    Query* pQuery = AsQuery(hQuery);
    if (!pQuery) return PDH_INVALID_HANDLE;
    Counter* pCounter = pQuery->pCounters;
    while (pCounter) {
        Counter* pNext = pCounter->pNext;
        pCounter->dwMagic = 0;
        delete pCounter;
        pCounter = pNext;
    }
    pQuery->dwMagic = 0;
    delete pQuery;
    Log("close");
    return ERROR_SUCCESS;
}

}  // extern "C"
