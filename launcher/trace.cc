#include "trace.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

extern "C" {
bool _launcher_debug = false;
}

void StartTrace(void) {
    if (getenv("_JAVA_LAUNCHER_DEBUG") == nullptr) return;
    _launcher_debug = true;
    // Trace lines must keep their place among the messages on the unbuffered standard error when both streams
    // share a pipe or file. A line-buffered standard output does that for every writer of messages (the
    // launcher, the C library, the VM), and an untraced run keeps its stream as it was.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    printf(LAUNCHER_DEBUG_MARKER "\n");
}

long TraceClock(void) {
    if (!_launcher_debug) return 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}
