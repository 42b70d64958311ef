// Process-wide state of the launcher shared by every stage of the start-up.
#pragma once

#include "jni_decls.h"

// Trace switch: while set, the stages print trace lines to standard output. Exported from the executable.
extern "C" bool _launcher_debug;

// Program name used in messages: always "java", whatever name the launcher was started under.
extern const char *progname;

// The launcher's full release text (release number, update number, build number).
extern const char *const launcherVersion;

// Path buffers handed between stages hold this many bytes.
constexpr int kPathSize = 4096;

// The marker line printed when tracing starts and after the main class is loaded.
#define LAUNCHER_DEBUG_MARKER "----_JAVA_LAUNCHER_DEBUG----"
