/* The least a status display of this design can do while it runs: wake ten
 * times a second (the key poll) and, once a second, read the three kernel
 * files the pages show (kept open, read from the start). scripts/idle-cost.sh
 * runs it beside tavik-sim to show what the program costs above this floor.
 *
 * It sleeps in clock_nanosleep, the cheapest wait there is. Waiting in
 * epoll_wait on an input instead, as tavik-sim's loop must for its keys,
 * measured the same here: the wait is not what sets the two apart. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t g_stop;
static void Stop(int n) {
    (void)n;
    g_stop = 1;
}

int main(void) {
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
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        if (n % 10 != 0) continue;
        for (int i = 0; i < 3; ++i) {
            if (fds[i] >= 0 && pread(fds[i], buffer, sizeof buffer, 0) < 0) return 1;
        }
    }
    return 0;
}
