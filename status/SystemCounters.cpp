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

// A read that fails leaves the record unset: anything but a good read gives
// nFailed instead of whatever the record held.
int ReadLong(PDH_HCOUNTER hCounter, int nFailed) {
    PDH_FMT_COUNTERVALUE value{};
    const PDH_STATUS status = PdhGetFormattedCounterValue(hCounter, PDH_FMT_LONG, nullptr, &value);
    if (status != ERROR_SUCCESS) return nFailed;
    if (value.CStatus != PDH_CSTATUS_VALID_DATA && value.CStatus != PDH_CSTATUS_NEW_DATA)
        return nFailed;
    return static_cast<int>(value.longValue);
}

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
      m_nCollections(0) {}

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
    return TRUE;
}

// The first read of a rate counter always fails: it has only one sample. The
// page shows 0 then, as it always has; a rate that fails later is not known.
int CSystemCounters::CollectForRates() {
    PdhCollectQueryData(m_hQuery);
    if (m_nCollections < 2) ++m_nCollections;
    return m_nCollections < 2 ? 0 : FIGURE_UNKNOWN;
}

void CSystemCounters::SampleCpuMem(int& cpu, int& avail) {
    const int nFailedRate = CollectForRates();
    cpu = ReadLong(m_hCpuCounter, nFailedRate);
    avail = ReadLong(m_hMemCounter, FIGURE_UNKNOWN);
}

void CSystemCounters::SampleDisk(int& bytes) {
    bytes = ReadLong(m_hDiskCounter, CollectForRates());
}

void CSystemCounters::SampleAll(int& cpu, int& avail, int& bytes) {
    const int nFailedRate = CollectForRates();
    cpu = ReadLong(m_hCpuCounter, nFailedRate);
    avail = ReadLong(m_hMemCounter, FIGURE_UNKNOWN);
    bytes = ReadLong(m_hDiskCounter, nFailedRate);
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
    m_nCollections = 0;
}
