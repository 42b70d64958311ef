// What every part of the launcher shares: the trace switch, the path limit, the program name of messages.
#pragma once

// Trace switch: while set, the stages print trace lines to standard output. Exported from the executable, and
// the one mutable flag the whole start-up reads.
extern "C" bool _launcher_debug;

// Program name used in messages: always "java", whatever name the launcher was started under.
constexpr const char *progname = "java";

// Path buffers handed between stages hold this many bytes.
constexpr int kPathSize = 4096;

// The marker line printed when tracing starts and after the main class is loaded.
#define LAUNCHER_DEBUG_MARKER "----_JAVA_LAUNCHER_DEBUG----"

// The monotonic clock in microseconds while tracing, else 0: an untraced run measures nothing. A step's time
// is the difference of two readings.
long TraceClock(void);

// Whether `text` begins with `prefix`.
bool StartsWith(const char *text, const char *prefix);

// The texts one after the other, in a new block that lives until the process ends (an option the VM gets).
char *JoinedText(const char *first, const char *second, const char *third = "");
