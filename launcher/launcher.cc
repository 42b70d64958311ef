/*
 * Holds the exported trace switch and the clock that times traced steps.
 */
#include "launcher.h"

#include <time.h>

extern "C" {
bool _launcher_debug = false;
}

long TraceClock(void) {
    if (!_launcher_debug) return 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}
