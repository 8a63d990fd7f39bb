#include "status/SystemCounters.h"

#include <utility>

#include "afx/AfxMsgBox.h"
#include "afx/AfxString.h"

namespace {

// The English counter names, added as such whatever the system's language.
const char kCpuCounterPath[] = "\\Processor(_Total)\\% Processor Time";
const char kMemCounterPath[] = "\\Memory\\Available MBytes";
const char kDiskCounterPath[] = "\\PhysicalDisk(_Total)\\Disk Bytes/sec";

void ShowStatus(const tavik::ShowMessageFn& showMessage, const std::string& format,
                PDH_STATUS status) {
    CString text;
    text.Format(format.c_str(), static_cast<unsigned int>(status));
    showMessage(text, MB_OK);
}

// A read that fails leaves the record unset: anything but a good read, within
// what the counter can show, is not known.
int ReadLong(PDH_HCOUNTER hCounter, long nMost) {
    PDH_FMT_COUNTERVALUE value{};
    const PDH_STATUS status = PdhGetFormattedCounterValue(hCounter, PDH_FMT_LONG, nullptr, &value);
    if (status != ERROR_SUCCESS) return FIGURE_UNKNOWN;
    if (value.CStatus != PDH_CSTATUS_VALID_DATA && value.CStatus != PDH_CSTATUS_NEW_DATA)
        return FIGURE_UNKNOWN;
    if (value.longValue < 0 || value.longValue > nMost) return FIGURE_UNKNOWN;
    return static_cast<int>(value.longValue);
}

// A processor is busy 100 % of the time at most; memory and throughput have
// no ceiling below the long value's own.
const long kMostPercent = 100;
const long kMostLong = 0x7FFFFFFF;

}  // namespace

CSystemCounters::CSystemCounters(tavik::ShowMessageFn showMessage, const tavik::CMachine& machine,
                                 CCounterMessages messages)
    : m_showMessage(std::move(showMessage)),
      m_machine(machine),
      m_messages(std::move(messages)),
      m_hQuery(nullptr),
      m_hCpuCounter(nullptr),
      m_hMemCounter(nullptr),
      m_hDiskCounter(nullptr),
      m_bCollected(false),
      m_dwCollected(0) {}

CSystemCounters::~CSystemCounters() { CloseCounters(); }

BOOL CSystemCounters::OpenCounters() {
    CloseCounters();  // a second opening must not leak the first query

    PDH_HQUERY hQuery = nullptr;
    PDH_STATUS status = tavik::OpenQuery(m_machine, &hQuery);
    if (status != ERROR_SUCCESS) {
        ShowStatus(m_showMessage, m_messages.openQuery, status);
        return FALSE;
    }
    m_hQuery = hQuery;

    // In this order; the first failure ends the opening and leaves the query
    // open, to be closed with the dialog.
    const struct {
        const char* pszPath;
        PDH_HCOUNTER* phCounter;
    } counters[] = {
        {kCpuCounterPath, &m_hCpuCounter},
        {kMemCounterPath, &m_hMemCounter},
        {kDiskCounterPath, &m_hDiskCounter},
    };
    for (const auto& counter : counters) {
        PDH_HCOUNTER hCounter = nullptr;
        status = tavik::AddEnglishCounter(m_hQuery, counter.pszPath, 0, &hCounter);
        if (status != ERROR_SUCCESS) {
            // The same text whichever of the two PDH calls was made.
            ShowStatus(m_showMessage, m_messages.addCounter, status);
            return FALSE;
        }
        *counter.phCounter = hCounter;
    }
    Collect();
    return TRUE;
}

void CSystemCounters::Collect() {
    if (!m_hQuery) return;
    const DWORD dwNow = timeGetTime();
    if (m_bCollected && dwNow - m_dwCollected < RATE_SHORTEST_INTERVAL_MS) return;
    PdhCollectQueryData(m_hQuery);
    m_bCollected = true;
    m_dwCollected = dwNow;
}

void CSystemCounters::SampleCpuMem(int& cpu, int& avail) {
    Collect();
    cpu = ReadLong(m_hCpuCounter, kMostPercent);
    avail = ReadLong(m_hMemCounter, kMostLong);
}

void CSystemCounters::SampleDisk(int& bytes) {
    Collect();
    bytes = ReadLong(m_hDiskCounter, kMostLong);
}

void CSystemCounters::SampleAll(int& cpu, int& avail, int& bytes) {
    Collect();
    cpu = ReadLong(m_hCpuCounter, kMostPercent);
    avail = ReadLong(m_hMemCounter, kMostLong);
    bytes = ReadLong(m_hDiskCounter, kMostLong);
}

int CSystemCounters::TotalMemoryMB() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!tavik::ReadMemoryStatus(m_machine, &status)) return 0;
    const DWORDLONG mb = status.ullTotalPhys / (1024 * 1024);
    return mb > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(mb);
}

void CSystemCounters::CloseCounters() {
    if (!m_hQuery) return;
    PdhCloseQuery(m_hQuery);
    // The counters went with the query; forget them so nothing reads a stale handle.
    m_hQuery = nullptr;
    m_hCpuCounter = nullptr;
    m_hMemCounter = nullptr;
    m_hDiskCounter = nullptr;
    m_bCollected = false;
}
