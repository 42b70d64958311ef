/*
 * Storage for the trace switch, off by default, and program name.
 */
#include "launcher.h"

extern "C" {
bool _launcher_debug = false;
}
const char *progname = nullptr;
