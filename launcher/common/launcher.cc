#include "launcher.h"

#include "build_config.h"

extern "C" {
bool _launcher_debug = false;
}
const char *progname = nullptr;
const char *const launcherVersion = LAUNCHER_RELEASE_TEXT;
