// The trace switch: while it is set, the stages of the start-up print trace lines to standard output.
#pragma once

// Exported from the executable, and the one mutable flag the whole start-up reads.
extern "C" bool _launcher_debug;

// The marker line printed when tracing starts and after the main class is loaded.
#define LAUNCHER_DEBUG_MARKER "----_JAVA_LAUNCHER_DEBUG----"

// Sets the switch when "_JAVA_LAUNCHER_DEBUG" is in the environment, whatever its value, and prints the marker.
void StartTrace(void);

// The monotonic clock in microseconds while tracing, else 0: an untraced run measures nothing. A step's time
// is the difference of two readings.
long TraceClock(void);
