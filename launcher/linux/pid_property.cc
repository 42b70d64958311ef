/*
 * Builds one VM option carrying the process id; the 20 spare bytes leave room for the digits.
 */
#include <stdio.h>
#include <unistd.h>

#include "app_options.h"
#include "option_list.h"
#include "strov.h"

void SetJavaLauncherPlatformProps(void) {
    const char prefix[] = "-Dzarn.java.launcher.pid=";
    size_t size = sizeof prefix + 20;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(option, size, "%s%d", prefix, static_cast<int>(getpid()));
    AddOption(option, nullptr);
}
