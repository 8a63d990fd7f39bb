// The pages' figures from /proc and /sys.
#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "figures/PageFigures.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"

namespace {

// More than any link carries (a terabit a second is 125 GB): a count that leapt.
const uint64_t kMostBytesPerSecond = uint64_t{1} << 40;
// Reads with no battery before the class is listed again.
const int kReadsBetweenSearches = 60;

// The test for empty is needed because all_of is true over no characters. Only plain digits pass,
// so a sign or a decimal point is refused; CTopProcesses picks the process folders of /proc with
// it too.
bool IsNumber(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The entries of folder under root, "." and ".." left out.
std::vector<std::string> Entries(const tavik::CProcRoot& root, const char* pszFolder) {
    std::vector<std::string> names;
    DIR* pDir = ::opendir(root.Path(pszFolder).c_str());
    // A folder that cannot be opened gives an empty list, so a machine without the power_supply
    // class looks like one with no batteries.
    if (!pDir) return names;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string_view name = pEntry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(pDir);
    // readdir promises no order; sorted, the batteries are read in the same order after every
    // listing.
    std::sort(names.begin(), names.end());
    return names;
}

// Files in /sys end in a newline, which would make a comparison such as == "Battery" fail. Only
// the end is trimmed.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Leaves value alone when it returns false; List relies on that to try a second file with its
// weight still 0.
bool ReadNumber(std::string_view text, uint64_t& value) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    // Nineteen digits at most, since the largest such number, 9999999999999999999, still fits 64
    // bits while one of twenty may not; the loop below needs no overflow test of its own.
    if (!IsNumber(text) || text.size() > 19) return false;
    value = 0;
    for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
    return true;
}

}  // namespace

namespace tavik {

// --- Each processor's load -------------------------------------------------------

struct CCpuLoads::State {
    explicit State(const CMachine& machine)
        : stat(ProcRootOf(machine), "/proc/stat", CProcFile::Records::One) {}
    CProcFile stat;
    std::vector<NumberedCpuTimes> previous, latest;
    bool bPrevious = false;
};

CCpuLoads::CCpuLoads(const CMachine& machine) : m_pState(new State(machine)) {}
CCpuLoads::~CCpuLoads() = default;

// percents is written only when the call returns true. A failed read of /proc/stat leaves the
// earlier counts in place, so the next good read gives the load over the whole longer time.
bool CCpuLoads::Read(std::vector<int>& percents) {
    State& state = *m_pState;
    if (!state.stat.Read()) return false;
    ParseCpuLines(state.stat.Text(), state.latest);
    if (state.latest.empty()) return false;
    const bool bCompare = state.bPrevious;
    if (bCompare) {
        // Every processor starts as not known; each continue below leaves its -1 standing.
        percents.assign(state.latest.size(), -1);
        // One walk through both lists, which works only while both ascend by nCpu. With 0, 1, 3
        // before and 0, 1, 2, 3 now, the walk stops at 3 for processor 2, which keeps its -1, and
        // then matches 3 with 3.
        auto itBefore = state.previous.begin();
        for (size_t i = 0; i < state.latest.size(); ++i) {
            const NumberedCpuTimes& now = state.latest[i];
            while (itBefore != state.previous.end() && itBefore->nCpu < now.nCpu) ++itBefore;
            if (itBefore == state.previous.end() || itBefore->nCpu != now.nCpu) continue;
            const CpuTimes& before = itBefore->times;
            // The counts are unsigned: a difference below zero would wrap to a huge number, so
            // this must come before the subtractions.
            if (now.times.busy < before.busy || now.times.idle < before.idle) continue;
            const uint64_t busy = now.times.busy - before.busy;
            const uint64_t all = busy + (now.times.idle - before.idle);
            // With 30 busy ticks and 90 idle ones this is 30 * 100 / 120 = 25. Two reads within
            // the same tick make all 0, which must not reach the division.
            percents[i] = all == 0 ? 0 : static_cast<int>(busy * 100 / all);
        }
    }
    // The counts just read become the ones to compare with, and the older vector is handed to the
    // next parse, which can use its room again.
    std::swap(state.previous, state.latest);
    state.bPrevious = true;
    return bCompare;
}

// --- The network -----------------------------------------------------------------

std::vector<size_t> CountedInterfaces(const std::vector<std::string>& names,
                                      const std::vector<bool>& bPhysical,
                                      const std::vector<std::string>& chosen) {
    std::vector<size_t> counted;
    for (size_t i = 0; i < names.size(); ++i) {
        // When names were chosen, bPhysical has no say: a chosen bridge or tunnel counts, and a
        // chosen name that is not there adds nothing.
        if (!chosen.empty() ? std::find(chosen.begin(), chosen.end(), names[i]) != chosen.end()
                            : bPhysical[i])
            counted.push_back(i);
    }
    // A choice that matches nothing stays empty and does not fall back to other interfaces. For
    // eth0 and lo, neither physical, no choice gives eth0, while a choice of wlan0 gives none.
    if (!chosen.empty() || !counted.empty()) return counted;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] != "lo") counted.push_back(i);
    return counted;
}

struct CNetworkTraffic::State {
    State(const CMachine& machine, std::vector<std::string> chosenNames)
        : root(ProcRootOf(machine)),
          dev(root, "/proc/net/dev", CProcFile::Records::Many),
          chosen(std::move(chosenNames)) {}
    struct Count {
        std::string name;
        uint64_t received, sent;
    };
    // A reference, so what ProcRootOf returns must outlive this state. It is declared before dev
    // because members are initialised in the order of declaration and dev is built from it.
    const CProcRoot& root;
    CProcFile dev;
    const std::vector<std::string> chosen;
    std::vector<NetDevLine> lines;
    // What /sys said, asked again only when the interfaces change.
    std::vector<std::string> names;
    std::vector<size_t> counted;  // into names, which are sorted
    unsigned nGeneration = 0;
    bool bKnown = false;
    std::vector<Count> previous, latest;  // the counted ones, by name
    DWORD dwPreviousMs = 0;
    bool bPrevious = false;

    // Needs lines sorted by name already: counted holds places in names, and Read uses the same
    // places in lines.
    void Refresh() {
        names.clear();
        for (const NetDevLine& line : lines) names.emplace_back(line.name);
        std::vector<bool> bPhysical;
        for (const std::string& name : names)
            bPhysical.push_back(root.Exists("/sys/class/net/" + name + "/device"));
        counted = CountedInterfaces(names, bPhysical, chosen);
        nGeneration = root.Generation();
        bKnown = true;
    }
    // True while the answers from /sys may be used again: same root generation and the same names
    // in the same order. The sizes are compared first, which keeps the loop within both vectors.
    bool SameInterfaces() const {
        if (!bKnown || nGeneration != root.Generation() || names.size() != lines.size())
            return false;
        for (size_t i = 0; i < lines.size(); ++i)
            if (names[i] != lines[i].name) return false;
        return true;
    }
};

CNetworkTraffic::CNetworkTraffic(const CMachine& machine, std::vector<std::string> interfaces)
    : m_pState(new State(machine, std::move(interfaces))) {}
CNetworkTraffic::~CNetworkTraffic() = default;

bool CNetworkTraffic::Read(uint64_t& received, uint64_t& sent) {
    State& state = *m_pState;
    const DWORD dwNow = timeGetTime();
    if (!state.dev.Read()) {
        // Drops the comparison, so the next good read only sets a new start and returns false as a
        // first read does.
        state.bPrevious = false;
        return false;
    }
    ParseNetDev(state.dev.Text(), state.lines);
    // Order by name is what SameInterfaces, the places in counted and the walk through previous
    // and latest below all depend on.
    std::sort(state.lines.begin(), state.lines.end(),
              [](const NetDevLine& a, const NetDevLine& b) { return a.name < b.name; });
    if (!state.SameInterfaces()) state.Refresh();
    state.latest.clear();
    for (size_t i : state.counted)
        state.latest.push_back({state.names[i], state.lines[i].received, state.lines[i].sent});

    // Two reads in the same millisecond give no rate, as dwMs would be 0 and is divided by below.
    bool bRate = state.bPrevious && !state.latest.empty() && dwNow != state.dwPreviousMs;
    uint64_t receivedBytes = 0, sentBytes = 0;
    if (bRate) {
        // Over the interfaces in both reads: one that came or went moved nothing in between.
        auto itBefore = state.previous.begin();
        for (const State::Count& now : state.latest) {
            while (itBefore != state.previous.end() && itBefore->name < now.name) ++itBefore;
            if (itBefore == state.previous.end() || itBefore->name != now.name) continue;
            // One count that went backwards spoils the whole read, not just its interface. The new
            // counts are still kept below, so the next read compares with those after the reset.
            if (now.received < itBefore->received || now.sent < itBefore->sent) {
                bRate = false;
                break;
            }
            receivedBytes += now.received - itBefore->received;
            sentBytes += now.sent - itBefore->sent;
        }
    }
    // Unsigned subtraction stays right when timeGetTime wraps after about 49.7 days: from
    // 4294967290 to 10 it gives 16 ms. It has to be taken before dwPreviousMs is overwritten.
    const DWORD dwMs = dwNow - state.dwPreviousMs;
    // Done before any of the refusals below, so that a read without a rate still serves as the
    // start of the next one.
    std::swap(state.previous, state.latest);
    state.dwPreviousMs = dwNow;
    state.bPrevious = true;
    if (!bRate) return false;
    // Past this the products below would overflow, and it is past any link anyway.
    if (receivedBytes > UINT64_MAX / 1000 || sentBytes > UINT64_MAX / 1000) return false;
    // Multiplied before it is divided, to keep the fraction of a second: 1500000 bytes in 2000 ms
    // are 750000 a second.
    const uint64_t receivedRate = receivedBytes * 1000 / dwMs;
    const uint64_t sentRate = sentBytes * 1000 / dwMs;
    if (receivedRate > kMostBytesPerSecond || sentRate > kMostBytesPerSecond) return false;
    // The caller's values change only here, once both directions have passed.
    received = receivedRate;
    sent = sentRate;
    return true;
}

// --- Filesystems -----------------------------------------------------------------

bool ReadFilesystemFill(const std::string& mountPoint, FilesystemFill& fill,
                        const CMachine& machine) {
    // The word struct is needed, as the function statvfs has the same name and would hide the
    // type.
    struct statvfs st {};
    const std::string path =
        ProcRootOf(machine).Path(mountPoint.empty() ? "/" : mountPoint.c_str());
    if (::statvfs(path.c_str(), &st) != 0) return false;
    // f_frsize is the unit of the counts; an old kernel's 0 means f_bsize.
    fill = FillOf(st.f_frsize ? st.f_frsize : st.f_bsize, st.f_blocks, st.f_bfree, st.f_bavail);
    return true;
}

// --- The battery -----------------------------------------------------------------

struct CBattery::State {
    explicit State(const CMachine& machine) : root(ProcRootOf(machine)) {}
    struct Supply {
        std::string folder;
        uint64_t weight;  // what it holds when full; 1 when it does not say
    };
    const CProcRoot& root;
    std::vector<Supply> batteries;
    // Tells a search that found nothing, which is repeated only after a wait, from a list that was
    // never made or is out of date, which is made at once.
    bool bListed = false;
    int nReadsUntilSearch = 0;
    std::string text;

    // Rebuilds the list from nothing. Only the type, scope and weight are read here; the charge
    // and status are read anew at each Read.
    void List() {
        batteries.clear();
        const std::string klass = "/sys/class/power_supply/";
        for (const std::string& name : Entries(root, klass.c_str())) {
            const std::string folder = klass + name;
            if (!root.ReadFile((folder + "/type").c_str(), text) || Trimmed(text) != "Battery")
                continue;
            // A supply whose scope file is missing or cannot be read is taken as the machine's
            // own.
            if (root.ReadFile((folder + "/scope").c_str(), text) && Trimmed(text) == "Device")
                continue;
            uint64_t weight = 0;
            // The full energy is preferred and the full charge is the second choice; the weight is
            // 1 only when neither file gives a number.
            if (!(root.ReadFile((folder + "/energy_full").c_str(), text) &&
                  ReadNumber(text, weight)) &&
                !(root.ReadFile((folder + "/charge_full").c_str(), text) &&
                  ReadNumber(text, weight)))
                weight = 1;
            // No weight is ever 0, so the sum of the weights that Read divides by is not 0 either.
            batteries.push_back({folder, weight == 0 ? 1 : weight});
        }
        bListed = true;
    }
};

CBattery::CBattery(const CMachine& machine) : m_pState(new State(machine)) {}
CBattery::~CBattery() = default;

bool CBattery::Read(BatteryState& battery) {
    State& state = *m_pState;
    if (!state.bListed || state.batteries.empty()) {
        // After a search that found nothing, the next 60 reads return false without touching /sys,
        // and the one after them searches again.
        if (state.bListed && state.nReadsUntilSearch > 0) {
            --state.nReadsUntilSearch;
            return false;
        }
        state.List();
        state.nReadsUntilSearch = kReadsBetweenSearches;
        if (state.batteries.empty()) return false;
    }
    uint64_t weighted = 0, weights = 0;
    bool bCharging = false, bDischarging = false, bAllFull = true, bNotCharging = false;
    for (const State::Supply& supply : state.batteries) {
        uint64_t capacity = 0;
        // One battery without a charge fails the whole read, since an average over the rest would
        // jump. The cleared bListed makes the next read list again without waiting out the count.
        if (!state.root.ReadFile((supply.folder + "/capacity").c_str(), state.text) ||
            !ReadNumber(state.text, capacity)) {
            state.bListed = false;  // gone (unplugged, its driver unloaded): list again
            return false;
        }
        weighted += std::min<uint64_t>(capacity, 100) * supply.weight;
        weights += supply.weight;
        std::string status;
        // A status that cannot be read stays empty: it sets none of the flags and clears bAllFull.
        if (state.root.ReadFile((supply.folder + "/status").c_str(), state.text))
            status = Trimmed(state.text);
        bCharging |= status == "Charging";
        bDischarging |= status == "Discharging";
        bNotCharging |= status == "Not charging";
        bAllFull &= status == "Full";
    }
    // Half the divisor is added to round to the nearest. Charges of 81 and 50 with weights 30 and
    // 20 give (3430 + 25) / 50 = 69, where the exact average is 68.6.
    battery.percent = static_cast<int>((weighted + weights / 2) / weights);
    // The order decides when batteries differ: one charging outweighs one discharging, and either
    // outweighs the rest. One full and one not charging give NotCharging, as bAllFull needs every
    // battery full.
    battery.status = bCharging      ? BatteryState::Charging
                     : bDischarging ? BatteryState::Discharging
                     : bAllFull     ? BatteryState::Full
                     : bNotCharging ? BatteryState::NotCharging
                                    : BatteryState::Unknown;
    return true;
}

// --- The processes ---------------------------------------------------------------

struct CTopProcesses::State {
    explicit State(const CMachine& machine)
        : root(ProcRootOf(machine)), stat(root, "/proc/stat", CProcFile::Records::One) {}
    struct Process {
        std::string name;
        // Together with the process id this tells one process from a later one that got the same
        // number.
        uint64_t startTicks = 0;
        uint64_t ticks = 0, clock = 0;  // its run time and the time, when read
        bool bRate = false;             // read twice: cpuTenths is known
        int cpuTenths = 0;
        uint64_t residentPages = 0;
        // False only in an entry the map has just made, whose startTicks of 0 must not be taken
        // for a real one.
        bool bSeen = false;
    };
    const CProcRoot& root;
    CProcFile stat;
    std::vector<NumberedCpuTimes> cpus;
    // Kept between calls, so that processes not reached in a call still appear with the figures of
    // their last reading.
    std::map<unsigned, Process> processes;
    unsigned nNextPid = 0;  // where the reading goes on, when not all are read in a call
    bool bRead = false;
    std::string text;

    // The time, in clock ticks of one processor: all processors' ticks
    // over their count.
    bool Clock(uint64_t& clock) {
        CpuTimes total;
        if (!stat.Read() || !ParseCpuLine(stat.Text(), total)) return false;
        ParseCpuLines(stat.Text(), cpus);
        // Four processors with 4000 ticks among them make a clock of 1000. A process that keeps
        // one processor busy thus gains about as many ticks as the clock, and one that keeps two
        // busy twice as many.
        clock = (total.busy + total.idle) / (cpus.empty() ? 1 : cpus.size());
        return true;
    }
};

CTopProcesses::CTopProcesses(const CMachine& machine) : m_pState(new State(machine)) {}
CTopProcesses::~CTopProcesses() = default;

bool CTopProcesses::Read(By by, size_t nCount, std::vector<ProcessUse>& top) {
    State& state = *m_pState;
    uint64_t clock = 0;
    if (!state.Clock(clock)) return false;
    std::vector<unsigned> pids;
    DIR* pDir = ::opendir(state.root.Path("/proc").c_str());
    if (!pDir) return false;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string_view name = pEntry->d_name;
        // /proc also holds entries that are no processes. Nine digits at most always fit an
        // unsigned, so stoul cannot throw here.
        if (IsNumber(name) && name.size() < 10)
            pids.push_back(static_cast<unsigned>(std::stoul(std::string(name))));
    }
    ::closedir(pDir);
    // Both the binary_search and the lower_bound below need this order.
    std::sort(pids.begin(), pids.end());

    // Those gone are forgotten; at most kMostProcessesRead are read, from where
    // the last call stopped.
    for (auto it = state.processes.begin(); it != state.processes.end();)
        it = std::binary_search(pids.begin(), pids.end(), it->first) ? std::next(it)
                                                                     : state.processes.erase(it);
    // The process to go on with may have ended; lower_bound then finds the next higher number, and
    // past the last one the reading starts over. With no processes at all nRead is 0, so the %
    // below is never reached.
    size_t nFirst = static_cast<size_t>(std::lower_bound(pids.begin(), pids.end(), state.nNextPid) -
                                        pids.begin());
    if (nFirst == pids.size()) nFirst = 0;
    const size_t nRead = std::min(pids.size(), kMostProcessesRead);
    // With 2500 processes the first call reads places 0 to 1023, the second 1024 to 2047, and the
    // third 2048 to 2499 and then 0 to 571.
    for (size_t n = 0; n < nRead; ++n) {
        const unsigned nPid = pids[(nFirst + n) % pids.size()];
        const std::string path = "/proc/" + std::to_string(nPid) + "/stat";
        ProcessStat parsed;
        if (!state.root.ReadFile(path.c_str(), state.text) || !ParseProcessStat(state.text, parsed))
            continue;  // it ended meanwhile
        State::Process& process = state.processes[nPid];
        const bool bSame = process.bSeen && process.startTicks == parsed.startTicks;
        // 50 ticks of run time over 200 of the clock make 250, which is 25.0%. When it is the same
        // process but the clock has not moved, neither branch runs and the earlier figure stays.
        if (bSame && clock > process.clock && parsed.ticks >= process.ticks) {
            process.cpuTenths =
                static_cast<int>((parsed.ticks - process.ticks) * 1000 / (clock - process.clock));
            process.bRate = true;
        } else if (!bSame) {
            process.bRate = false;  // a new process, perhaps under an old number
            process.cpuTenths = 0;
        }
        process.name.assign(parsed.name);
        process.startTicks = parsed.startTicks;
        process.ticks = parsed.ticks;
        // Kept for each process, because with many of them the time between two readings of one
        // spans several calls.
        process.clock = clock;
        process.residentPages = parsed.residentPages;
        process.bSeen = true;
    }
    state.nNextPid = nRead < pids.size() ? pids[(nFirst + nRead) % pids.size()] : 0;
    // A first read by memory counts too: it has stored the run times, so a read by CPU after it
    // need not fail.
    const bool bFirst = !state.bRead;
    state.bRead = true;
    if (by == ByCpu && bFirst) return false;

    static const uint64_t kPageBytes = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    top.clear();
    for (const auto& entry : state.processes) {
        const State::Process& p = entry.second;
        top.push_back(
            {entry.first, p.name, p.bRate ? p.cpuTenths : 0, p.residentPages * kPageBytes});
    }
    // Process ids are unique, so the last comparison leaves no ties and equal processes do not
    // change places from one refresh to the next.
    auto more = [by](const ProcessUse& a, const ProcessUse& b) {
        if (by == ByCpu && a.cpuTenths != b.cpuTenths) return a.cpuTenths > b.cpuTenths;
        if (by == ByMemory && a.residentBytes != b.residentBytes)
            return a.residentBytes > b.residentBytes;
        return a.nPid < b.nPid;
    };
    // nCount may exceed the number of processes, and partial_sort must not be given a middle
    // beyond the end. Only the first nKept come out in order; the rest are cut off.
    const size_t nKept = std::min(nCount, top.size());
    std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(nKept), top.end(),
                      more);
    top.resize(nKept);
    return true;
}

}  // namespace tavik
