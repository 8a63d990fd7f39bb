// CSystemCounters: the performance-counter query behind the status pages:
// total CPU load, available memory and total disk throughput.
#pragma once

#include <string>

#include "afx/AfxMsgBox.h"
#include "pdh/Pdh.h"
#include "status/CounterSource.h"

// What the opening says when a call fails: printf formats of the call's
// status, in the user's language where the program has the texts (these are
// the English ones).
struct CCounterMessages {
    std::string openQuery = "PdhOpenQuery (Sta=%08x)";
    std::string addCounter = "PdhAddCounter (Sta=%08x)";
};

class CSystemCounters : public ICounterSource {
public:
    // Reads machine's counters; showMessage shows the failures of the opening,
    // in messages' words.
    explicit CSystemCounters(tavik::ShowMessageFn showMessage = tavik::SystemMessageBox,
                             const tavik::CMachine& machine = tavik::CMachine(),
                             CCounterMessages messages = CCounterMessages());
    ~CSystemCounters() override;
    CSystemCounters(const CSystemCounters&) = delete;
    CSystemCounters& operator=(const CSystemCounters&) = delete;

    // Opens the query and adds the three counters; the first failure is shown in
    // a message box and ends the opening. The opened query is collected once,
    // so that the first drawing of a rate has an interval to show.
    BOOL OpenCounters();
    // One collection each, unless the last was less than
    // RATE_SHORTEST_INTERVAL_MS ago (the rates of the interval before then
    // stand). A value that cannot be read, or is past what the machine could
    // show (a load outside 0-100 %, a negative figure), comes back as
    // FIGURE_UNKNOWN: so do the rates until a second collection is made.
    void SampleCpuMem(int& cpu, int& avail) override;
    void SampleDisk(int& bytes) override;
    void SampleAll(int& cpu, int& avail, int& bytes) override;
    void Collect() override;
    // From the system's memory status, not the query: it reads without it.
    int TotalMemoryMB() override;
    void CloseCounters();

    // The query, null until it opened and again once closed, and which of the
    // counters were added to it.
    PDH_HQUERY Query() const { return m_hQuery; }
    bool HasCpuCounter() const { return m_hCpuCounter != nullptr; }
    bool HasMemCounter() const { return m_hMemCounter != nullptr; }
    bool HasDiskCounter() const { return m_hDiskCounter != nullptr; }

private:
    tavik::ShowMessageFn m_showMessage;
    tavik::CMachine m_machine;
    CCounterMessages m_messages;
    PDH_HQUERY m_hQuery;
    PDH_HCOUNTER m_hCpuCounter;
    PDH_HCOUNTER m_hMemCounter;
    PDH_HCOUNTER m_hDiskCounter;
    bool m_bCollected;    // since the query opened
    DWORD m_dwCollected;  // timeGetTime at the last collection
};
