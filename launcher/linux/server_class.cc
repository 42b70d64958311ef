/*
 * Reports that no machine counts as server class, tracing that default when debugging.
 */
#include <stdio.h>

#include "launcher.h"
#include "vm_type.h"

bool ServerClassMachine(void) {
    if (_launcher_debug) printf("ServerClassMachine: returns default value of %s\n", "false");
    return false;
}
