#include "sim/terminal/TerminalSession.h"

#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "afx/AfxLoop.h"
#include "afx/DeviceWatch.h"

namespace sim {

namespace {

// How long 'u' keeps the cable out: long enough to see the panel go dark.
constexpr long kCableOutMs = 1000;

// Arms the one-shot timer fd to expire in nMs; 0 disarms it.
void ArmTimer(int fd, long nMs) {
    itimerspec timer{};
    timer.it_value.tv_sec = nMs / 1000;
    timer.it_value.tv_nsec = (nMs % 1000) * 1000000L;
    timerfd_settime(fd, 0, &timer, nullptr);
}

// The picture is drawn in place on a terminal that takes escapes; TERM=dumb
// says it takes none.
CTerminalView::Style StyleFor(int fdOut) {
    const char* pszTerm = std::getenv("TERM");
    const bool bDumb = pszTerm != nullptr && std::strcmp(pszTerm, "dumb") == 0;
    return isatty(fdOut) && !bDumb ? CTerminalView::Style::Ansi : CTerminalView::Style::Plain;
}

}  // namespace

CTerminalSession::CTerminalSession(CEmulatedPanel& panel, int fdIn, int fdOut)
    : m_panel(panel),
      m_fdIn(fdIn),
      m_fdOut(fdOut),
      m_style(StyleFor(fdOut)),
      m_raw(fdIn, m_style == CTerminalView::Style::Ansi ? fdOut : -1),
      m_view(panel, m_style, [this](const std::string& text) { Write(text); }),
      m_keys(panel) {
    m_fdResumed = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_style == CTerminalView::Style::Ansi) {
        m_bFits = ReadSize();
        m_fdResized = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    if (m_fdResized >= 0) {
        m_nResizedWatch = tavik::AfxWatchInput(m_fdResized, [this] { OnResized(); });
        m_raw.NotifyOnResize(m_fdResized);
    }
    m_fdRelease = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    m_panel.SetChangeListener([this] { OnChange(); });
    if (m_fdResumed >= 0) {
        m_nResumedWatch = tavik::AfxWatchInput(m_fdResumed, [this] { OnResumed(); });
        m_raw.NotifyOnResume(m_fdResumed);
    }
    if (m_fdRelease >= 0) {
        m_nReleaseWatch = tavik::AfxWatchInput(m_fdRelease, [this] { OnReleaseTimer(); });
    }
    m_fdCable = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fdCable >= 0) {
        m_nCableWatch = tavik::AfxWatchInput(m_fdCable, [this] { OnCableTimer(); });
    }
    m_nInputWatch = tavik::AfxWatchInput(m_fdIn, [this] { OnInput(); });
}

CTerminalSession::~CTerminalSession() {
    Finish();
    m_raw.NotifyOnResume(-1);
    m_raw.NotifyOnResize(-1);
    if (m_fdResumed >= 0) close(m_fdResumed);
    if (m_fdResized >= 0) close(m_fdResized);
    if (m_fdRelease >= 0) close(m_fdRelease);
    if (m_fdCable >= 0) close(m_fdCable);
}

void CTerminalSession::Finish() {
    if (m_bFinished) return;
    m_bFinished = true;
    m_panel.SetChangeListener(nullptr);
    if (m_nRedrawIdle != 0) tavik::AfxCancelIdle(m_nRedrawIdle);
    m_nRedrawIdle = 0;
    for (int* pWatch :
         {&m_nInputWatch, &m_nResumedWatch, &m_nResizedWatch, &m_nReleaseWatch, &m_nCableWatch}) {
        if (*pWatch != 0) tavik::AfxUnwatchInput(*pWatch);
        *pWatch = 0;
    }
    Redraw();
    m_view.Finish();
}

bool CTerminalSession::ReadSize() {
    winsize size{};
    if (ioctl(m_fdOut, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return true;  // of no size known: drawn as on any terminal
    }
    return size.ws_col >= m_view.Columns() && size.ws_row >= m_view.Lines();
}

// The picture, unless the terminal is too small for it: then that is said,
// once until the terminal has grown, and nothing is drawn over it.
void CTerminalSession::Redraw() {
    if (m_bFits) {
        m_view.Refresh();
        return;
    }
    if (m_bToldTooSmall) return;
    m_bToldTooSmall = true;
    char szText[160];
    std::snprintf(szText, sizeof szText,
                  "tavik-sim: this terminal is too small for the panel's picture, which needs "
                  "%d columns and %d lines; make it larger to see it\r\n",
                  m_view.Columns(), m_view.Lines());
    Write(szText);
}

void CTerminalSession::OnResized() {
    uint64_t nCount = 0;
    ssize_t n = read(m_fdResized, &nCount, sizeof nCount);
    (void)n;
    const bool bFitted = m_bFits;
    m_bFits = ReadSize();
    if (m_bFits == bFitted) return;
    // Grown large enough: the whole picture, below what was said. Too small
    // now: said, and the picture waits.
    m_bToldTooSmall = false;
    m_view.Invalidate();
    Redraw();
}

void CTerminalSession::Write(const std::string& text) {
    const char* p = text.data();
    size_t nLeft = text.size();
    while (nLeft > 0) {
        ssize_t n = write(m_fdOut, p, nLeft);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the reader has gone: nothing more to show
        p += n;
        nLeft -= static_cast<size_t>(n);
    }
}

void CTerminalSession::OnChange() {
    if (m_nRedrawIdle != 0) return;
    m_nRedrawIdle = tavik::AfxCallWhenIdle([this] {
        m_nRedrawIdle = 0;
        Redraw();
    });
}

void CTerminalSession::OnResumed() {
    uint64_t nCount = 0;
    const bool bResumed = read(m_fdResumed, &nCount, sizeof nCount) > 0 && nCount > 0;
    // Plain lines are not drawn in place: nothing to draw again.
    if (bResumed && m_style == CTerminalView::Style::Ansi) {
        m_view.Invalidate();
        m_bToldTooSmall = false;
    }
    Redraw();
}

void CTerminalSession::OnInput() {
    char buffer[64];
    ssize_t n;
    do {
        n = read(m_fdIn, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
        // End of the input (or it failed): the program runs on without keys.
        tavik::AfxUnwatchInput(m_nInputWatch);
        m_nInputWatch = 0;
        return;
    }
    const DWORD dwNow = timeGetTime();
    for (ssize_t i = 0; i < n; ++i) {
        switch (m_keys.OnInput(buffer[i], dwNow)) {
            case CKeyPresses::Action::Quit:
                tavik::AfxPostAppExit();
                break;
            case CKeyPresses::Action::Cable:
                PullCable();
                break;
            default:
                break;
        }
    }
    ArmReleaseTimer(m_keys.Advance(dwNow));
}

// The cable out, and back in a second later; the program hears of both as
// it would from udev.
void CTerminalSession::PullCable() {
    if (m_fdCable < 0 || !m_panel.IsPlugged()) return;
    const bool bInUse = m_panel.IsOpen();
    m_panel.Unplug();
    tavik::TellDeviceNews(bInUse ? tavik::DeviceNews::PanelChipWent : tavik::DeviceNews::ChipWent);
    ArmTimer(m_fdCable, kCableOutMs);
}

void CTerminalSession::OnCableTimer() {
    uint64_t nExpired = 0;
    ssize_t n = read(m_fdCable, &nExpired, sizeof nExpired);
    (void)n;
    m_panel.Replug();
    tavik::TellDeviceNews(tavik::DeviceNews::ChipCame);
}

void CTerminalSession::OnReleaseTimer() {
    uint64_t nExpired = 0;
    ssize_t n = read(m_fdRelease, &nExpired, sizeof nExpired);
    (void)n;
    ArmReleaseTimer(m_keys.Advance(timeGetTime()));
}

void CTerminalSession::ArmReleaseTimer(int nMs) {
    if (m_fdRelease < 0) return;
    // Nothing to release (-1) disarms it; a zero time would too, so the next
    // moment is at least 1 ms away.
    ArmTimer(m_fdRelease, nMs < 0 ? 0 : std::max(nMs, 1));
}

}  // namespace sim
