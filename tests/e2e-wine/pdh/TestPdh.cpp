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
//   TAVIK_TEST_PDH_LOG=FILE                 every open, add and close is appended
//                                           to FILE, one line each: "add" for
//                                           PdhAddCounterA, "add-english" for
//                                           PdhAddEnglishCounterA
#include <pdh.h>
#include <pdhmsg.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CounterKind {
    const char* pszName;  // as the environment names it
    const char* pszPath;
    const char* pszValueVariable;
    bool bRate;  // needs two collections before it has a value
    int nField;  // for a wildcard counter: which field of each instance, from 1; else 0
};

const CounterKind kKinds[] = {
    {"cpu", "\\Processor(_Total)\\% Processor Time", "TAVIK_TEST_PDH_CPU", true, 0},
    {"mem", "\\Memory\\Available MBytes", "TAVIK_TEST_PDH_MEM_MB", false, 0},
    {"disk", "\\PhysicalDisk(_Total)\\Disk Bytes/sec", "TAVIK_TEST_PDH_DISK_BPS", true, 0},
    {"net-in", "\\Network Interface(*)\\Bytes Received/sec", "TAVIK_TEST_PDH_NET", true, 1},
    {"net-out", "\\Network Interface(*)\\Bytes Sent/sec", "TAVIK_TEST_PDH_NET", true, 2},
    {"thermal", "\\Thermal Zone Information(*)\\Temperature", "TAVIK_TEST_PDH_THERMAL", false, 1},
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
    long long value;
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
        instances.push_back({fields[0], value != "?", std::strtoll(value.c_str(), nullptr, 10)});
    }
    return instances;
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
    long nValue = std::strtol(Environment(pCounter->pKind->pszValueVariable).c_str(), nullptr, 10);
    pValue->CStatus = PDH_CSTATUS_VALID_DATA;
    if (dwFormat & PDH_FMT_LONG) {
        pValue->longValue = nValue;
    } else if (dwFormat & PDH_FMT_DOUBLE) {
        pValue->doubleValue = nValue;
    } else if (dwFormat & PDH_FMT_LARGE) {
        pValue->largeValue = nValue;
    } else {
        return PDH_INVALID_ARGUMENT;
    }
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
        Instances(Environment(pCounter->pKind->pszValueVariable), pCounter->pKind->nField);
    DWORD dwNeeded = static_cast<DWORD>(instances.size() * sizeof(PDH_FMT_COUNTERVALUE_ITEM_A));
    for (const Instance& instance : instances)
        dwNeeded += static_cast<DWORD>(instance.name.size() + 1);
    *lpdwItemCount = static_cast<DWORD>(instances.size());
    if (!ItemBuffer || *lpdwBufferSize < dwNeeded) {
        *lpdwBufferSize = dwNeeded;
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
        const long long value = instances[i].bValid ? instances[i].value : 0;
        if (dwFormat & PDH_FMT_LONG)
            item.FmtValue.longValue = static_cast<LONG>(value);
        else if (dwFormat & PDH_FMT_DOUBLE)
            item.FmtValue.doubleValue = static_cast<double>(value);
        else
            item.FmtValue.largeValue = value;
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
