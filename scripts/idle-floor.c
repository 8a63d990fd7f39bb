/* The least a status display of this design can do while it runs: wake ten
 * times a second (the key poll) and, once a second, read the three kernel
 * files the pages show (kept open, read from the start). scripts/idle-cost.sh
 * runs it beside tavik-sim to show what the program costs above this floor.
 *
 *   idle-floor [--poll]
 *
 * By default it sleeps in clock_nanosleep, the cheapest wait there is. With
 * --poll it waits in poll() on its standard input with a timeout instead, as
 * a program must that takes keys or device news while its timers run: that
 * is the same work with the wait tavik-sim's loop has to use. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t g_stop;
static void Stop(int n) {
    (void)n;
    g_stop = 1;
}

static long long NowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

/* Waits until next (CLOCK_MONOTONIC) in poll() on fd 0, whose input, if any,
 * is read and dropped, with the timeout in whole milliseconds rounded up. At
 * the end of the input it polls nothing, and so only sleeps. */
static void PollUntil(const struct timespec* next) {
    static int s_fd = 0;
    const long long due = next->tv_sec * 1000000LL + next->tv_nsec / 1000;
    for (long long now = NowUs(); !g_stop && now < due; now = NowUs()) {
        struct pollfd in = {s_fd, POLLIN, 0};
        if (poll(&in, 1, (int)((due - now + 999) / 1000)) > 0) {
            char drop[64];
            if (read(0, drop, sizeof drop) <= 0) s_fd = -1;
        }
    }
}

int main(int argc, char** argv) {
    const int bPoll = argc > 1 && strcmp(argv[1], "--poll") == 0;
    const char* const files[] = {"/proc/stat", "/proc/meminfo", "/proc/diskstats"};
    int fds[3];
    for (int i = 0; i < 3; ++i) fds[i] = open(files[i], O_RDONLY | O_CLOEXEC);
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    static char buffer[65536];
    for (unsigned long n = 0; !g_stop; ++n) {
        next.tv_nsec += 100000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        if (bPoll)
            PollUntil(&next);
        else
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        if (n % 10 != 0) continue;
        for (int i = 0; i < 3; ++i) {
            if (fds[i] >= 0 && pread(fds[i], buffer, sizeof buffer, 0) < 0) return 1;
        }
    }
    return 0;
}
