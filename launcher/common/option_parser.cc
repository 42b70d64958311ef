#include "option_parser.h"

#include <stdio.h>
#include <string.h>

#include "classpath_wildcard.h"
#include "launcher.h"
#include "option_list.h"
#include "report.h"
#include "strov.h"
#include "usage.h"

bool printVersion = false;
bool showVersion = false;
int noExitErrorMessage = 0;
int classDataArchiveSwitch = 0;

static bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Old option spellings and the VM options they stand for.
static const char *FixedTranslation(const char *arg) {
    // Exact matches only, tested before the "-prof" and size-prefix tests, so "-t" and "-tm" are
    // never read as prefixes.
    static const struct { const char *option; const char *vmOption; } table[] = {
        {"-verbosegc", "-verbose:gc"}, {"-t", "-Xt"}, {"-tm", "-Xtm"}, {"-debug", "-Xdebug"},
        {"-noclassgc", "-Xnoclassgc"}, {"-Xfuture", "-Xverify:all"}, {"-verify", "-Xverify:all"},
        {"-verifyremote", "-Xverify:remote"}, {"-noverify", "-Xverify:none"},
    };
    for (const auto &t : table)
        if (strcmp(arg, t.option) == 0) return t.vmOption;
    return nullptr;
}

// Options that earlier stages read from the command line themselves; they never reach the VM.
static bool PassedOver(const char *arg) {
    // "-version:" and "-splash:" are prefix tests, so they are dropped whatever value follows.
    return StartsWith(arg, "-version:") || strcmp(arg, "-no-orva-restrict-search") == 0 ||
           strcmp(arg, "-orva-no-restrict-search") == 0 || strcmp(arg, "-orva-restrict-search") == 0 ||
           StartsWith(arg, "-splash:") || RemovableMachineDependentOption(arg);
}

static char *NewText(size_t size) { return static_cast<char *>(STROV_MemAlloc(size)); }

static const char *ProfilerOption(const char *arg) {
    // A bare "-prof" writes to java.prof; otherwise the first 6 characters are skipped, so
    // "-prof:out.txt" names out.txt.
    const char *file = strcmp(arg, "-prof") == 0 ? "java.prof" : arg + 6;
    // The 32 extra bytes cover the 25-character fixed text and its NUL.
    size_t size = strlen(file) + 32;
    char *option = NewText(size);
    snprintf(option, size, "-Xruntallix:cpu=old,file=%s", file);
    return option;
}

// "-ss512k" becomes "-Xss512k", and likewise for -oss, -ms and -mx.
static const char *SizeOption(const char *arg) {
    // The result is one character longer than the original: "-ms64m" (6 characters) needs 8 bytes
    // for "-Xms64m" and its NUL.
    size_t size = strlen(arg) + 2;
    char *option = NewText(size);
    snprintf(option, size, "-X%s", arg + 1);
    return option;
}

// Acts on one option; *argv already points past it, and "-classpath" and "-cp" consume the argument there.
// Returns false when the run is over.
static bool ParseOption(const char *arg, char ***argv, bool *jarMode, int *status, const char *jvmpath) {
    const char *vmOption = nullptr;
    if (strcmp(arg, "-classpath") == 0 || strcmp(arg, "-cp") == 0) {
        // With no word left, the run ends with the status 1 that ParseArguments set beforehand.
        if (**argv == nullptr) {
            ReportErrorMessage2("%s requires class path specification", arg, true);
            PrintUsage();
            return false;
        }
        SetExpandedClassPath(**argv);
        (*argv)++;
    } else if (strcmp(arg, "-jar") == 0) {
        *jarMode = true;
    } else if (strcmp(arg, "-help") == 0 || strcmp(arg, "-h") == 0 || strcmp(arg, "-?") == 0) {
        // Help is a successful end, so status 0 replaces the default 1.
        PrintUsage();
        *status = 0;
        return false;
    } else if (strcmp(arg, "-showversion") == 0) {
        showVersion = true;
    } else if (strcmp(arg, "-X") == 0) {
        *status = PrintXUsage(jvmpath);
        // PrintXUsage's result becomes the exit status.
        return false;
    } else if (strcmp(arg, "-fullversion") == 0) {
        // Printed to standard error; the run ends with status 0.
        fprintf(stderr, "%s full version \"%s\"\n", progname, launcherVersion);
        *status = 0;
        return false;
    } else if ((vmOption = FixedTranslation(arg)) != nullptr) {
        AddOption(vmOption, nullptr);
    } else if (strcmp(arg, "-XXsuppressExitMessage") == 0) {
        noExitErrorMessage = 1;
    } else if (strcmp(arg, "-XXclassDataArchive") == 0) {
        classDataArchiveSwitch = 1;
    } else if (strcmp(arg, "-XXnoClassDataArchive") == 0) {
        classDataArchiveSwitch = -1;
    } else if (StartsWith(arg, "-prof")) {
        AddOption(ProfilerOption(arg), nullptr);
    } else if (StartsWith(arg, "-ss") || StartsWith(arg, "-oss") || StartsWith(arg, "-ms") || StartsWith(arg, "-mx")) {
        AddOption(SizeOption(arg), nullptr);
    } else if (strcmp(arg, "-checksource") == 0 || strcmp(arg, "-cs") == 0 || strcmp(arg, "-noasyncgc") == 0) {
        // Warned about and dropped; parsing goes on.
        fprintf(stderr, "Warning: %s option is no longer supported.\n", arg);
    } else if (!PassedOver(arg)) {
        // Anything else that no earlier stage read goes to the VM unchanged, unknown options
        // included.
        AddOption(arg, nullptr);
    }
    return true;
}

bool ParseArguments(int *argc, char ***argv, char **jarfile, char **classname, int *status, const char *jvmpath) {
    char **args = *argv;
    bool jarMode = false;
    *status = 1;

    // Stops at the first word not beginning with '-', or at the end of the vector.
    while (*args != nullptr && (*args)[0] == '-') {
        char *arg = *args++;
        if (strcmp(arg, "-version") == 0) {
            printVersion = true;
            return true;
        }
        if (!ParseOption(arg, &args, &jarMode, status, jvmpath)) return false;
    }
    // Options only, with no class: success, with *jarfile, *classname, *argc and *argv untouched.
    if (*args == nullptr) return true;

    *jarfile = jarMode ? *args : nullptr;
    *classname = jarMode ? nullptr : *args;
    // Skips the class or JAR word. For example, "-cp x Main a b" (argc 5) ends with argc 2 and
    // argv at "a".
    args++;
    *argc -= static_cast<int>(args - *argv);
    *argv = args;
    return true;
}
