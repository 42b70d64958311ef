/*
 * Detects a set-ID run by comparing the real and effective user and group IDs.
 */
#include "set_id.h"

#include <unistd.h>

bool RunsSetId(void) { return getuid() != geteuid() || getgid() != getegid(); }
