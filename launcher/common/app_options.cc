/*
 * Adds system properties and the class path to the VM's options through AddOption and
 * SetExpandedClassPath. AddApplicationOptions needs the application home to be found, and each
 * property setter builds one "-D" option text in a new block sized from its parts.
 */
#include "app_options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "classpath_wildcard.h"
#include "exec_location.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_list.h"
#include "report.h"
#include "strov.h"

// "-D" followed by `name`, '=' and `value`, in a new text handed to the option list.
static void AddProperty(const char *name, const char *value) {
    // The 4 covers "-D", '=' and the NUL: name "a" and value "b" give 1 + 1 + 4 = 6 bytes for
    // "-Da=b".
    size_t size = strlen(name) + strlen(value) + 4;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(option, size, "-D%s=%s", name, value);
    AddOption(option, nullptr);
}

// The tool's own class path, built from the compiled-in entries under the application home.
static void AddToolClassPath(const char *home) {
    size_t size = 1;
    // Each entry takes the home, its own text and a ':'. The starting 1 holds the NUL that
    // snprintf writes after the last ':'.
    for (int i = 0; i < app_classpath_count; i++) size += strlen(home) + strlen(app_classpath[i]) + 1;
    char *path = static_cast<char *>(STROV_MemAlloc(size));
    char *end = path;
    for (int i = 0; i < app_classpath_count; i++)
        end += snprintf(end, size - (end - path), "%s%s:", home, app_classpath[i]);
    end[-1] = '\0';  // the separator after the last entry
    SetExpandedClassPath(path);
    STROV_MemFree(path);
}

bool AddApplicationOptions(void) {
    const char *classpath = getenv("CLASSPATH");
    if (classpath != nullptr) AddProperty("env.class.path", classpath);

    char home[kPathSize];
    if (!GetApplicationHome(home, sizeof home)) {
        ReportErrorMessage("Can't determine application home", true);
        return false;
    }
    AddProperty("application.home", home);
    // A tool wrapper ignores CLASSPATH for its class path, though the variable still reaches
    // env.class.path above.
    if (toolWrapper) AddToolClassPath(home);
    else SetExpandedClassPath(classpath != nullptr ? classpath : ".");
    return true;
}

void SetJavaCommandLineProp(const char *className, const char *jarFile, int argc, char **argv) {
    const char *name = className != nullptr ? className : jarFile;
    if (name == nullptr) return;

    const char prefix[] = "-Dzarn.java.command=";
    // sizeof prefix counts its NUL, which covers the terminator, and each argument adds a space
    // and its text.
    size_t size = sizeof prefix + strlen(name);
    for (int i = 0; i < argc; i++) size += strlen(argv[i]) + 1;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    char *end = option + snprintf(option, size, "%s%s", prefix, name);
    for (int i = 0; i < argc; i++) end += snprintf(end, size - (end - option), " %s", argv[i]);
    AddOption(option, nullptr);
}

void SetJavaLauncherProp(void) { AddOption("-Dzarn.java.launcher=ZARN_STANDARD", nullptr); }
