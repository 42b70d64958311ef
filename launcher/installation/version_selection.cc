#include "version_selection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trace.h"
#include "text.h"
#include "file_read.h"
#include "option_words.h"
#include "report.h"
#include "runtime_search.h"
#include "strov.h"

extern char **environ;

// What the leading options of the command line say.
struct PrePassOptions {
    const char *versionSpec;  // "-version:" value, or null
    int restrictSearch;       // -1 unset, 1 "-orva-restrict-search", 0 "-no-orva-restrict-search"
    bool jarMode;
    bool headless;
    const char *splashFile;   // "-splash:" value, or null
    const char *operand;      // the main class or JAR file, or null
};

// Tests one word that stays on the command line for the headless and splash settings.
static void NoteSetting(const char *word, PrePassOptions *found) {
    if (!ReadBy(word, kReadBySplash, false)) return;
    if (StartsWith(word, "-splash:")) found->splashFile = word + 8;
    else if (StartsWith(word, "-Djava.awt.headless=")) found->headless = strcmp(word, "-Djava.awt.headless=true") == 0;
}

// Scans the leading options into `found` and fills `reexec` with the command line without the version
// options.
static void ScanOptions(int argc, char **argv, char **reexec, PrePassOptions *found) {
    int n = 0;
    reexec[n++] = argv[0];
    int end = OptionsEnd(argv, argc, 1);
    for (int i = 1; i < end; i++) {
        const char *word = argv[i];
        if (StartsWith(word, "-version:")) {
            found->versionSpec = word + 9;
        } else if (strcmp(word, "-orva-restrict-search") == 0) {
            found->restrictSearch = 1;
        } else if (strcmp(word, "-no-orva-restrict-search") == 0 || strcmp(word, "-orva-no-restrict-search") == 0) {
            found->restrictSearch = 0;
        } else {
            if (strcmp(word, "-jar") == 0) found->jarMode = true;
            const OptionWord *entry = FindOptionWord(word);
            if (entry != nullptr && entry->takesValue && i + 1 < end) reexec[n++] = argv[i++];
            NoteSetting(argv[i], found);
            reexec[n++] = argv[i];
        }
    }
    if (end < argc) found->operand = argv[end];
    for (int i = end; i < argc; i++) reexec[n++] = argv[i];
    reexec[n] = nullptr;
}

// "NAME=value" in a new text handed to the environment, which keeps referring to it.
static char *PutEnvEntry(const char *name, const char *value) {
    size_t size = strlen(name) + strlen(value) + 2;
    char *entry = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(entry, size, "%s=%s", name, value);
    putenv(entry);
    return entry;
}

static void ReadManifest(const char *jarfile, ManifestSummary *manifest) {
    int result = STROV_ParseManifest(jarfile, manifest);
    if (result == -1) Fatal(kExitFailure, "Unable to access jarfile %s", jarfile);
    if (result != 0) Fatal(kExitFailure, "Invalid or corrupt jarfile %s", jarfile);
}

static void HandOverSplash(const PrePassOptions &found, const ManifestSummary &manifest, bool manifestRead,
                           LaunchPlan *plan) {
    if (found.headless) return;
    const char *file = found.splashFile;
    const char *jar = nullptr;
    if (file == nullptr && manifestRead && manifest.splashImage != nullptr) {
        file = manifest.splashImage;
        jar = found.operand;
    }
    if (file != nullptr) plan->splash_file_entry = PutEnvEntry("_JAVA_SPLASH_FILE", file);
    if (jar != nullptr) plan->splash_jar_entry = PutEnvEntry("_JAVA_SPLASH_JAR", jar);
}

// Honours the version requirement: executes an installation that meets it, or goes on when this launcher
// does; otherwise ends the run.
static void MeetRequirement(const ManifestSummary &manifest, const char *launcherVersion, char **reexec) {
    if (STROV_ValidVersionString(manifest.orvaVersion) == 0)
        Fatal(kExitFailure, "Syntax error in version specification \"%s\"", manifest.orvaVersion);
    char *installation = LocateORVA(&manifest);
    if (_launcher_debug)
        printf("ORVA-Version = %s, ORVA-Restrict-Search = %s Selected = %s\n", manifest.orvaVersion,
               manifest.orvaRestrictSearch != 0 ? "true" : "false",
               installation != nullptr ? installation : "null");
    if (installation == nullptr) {
        if (STROV_AcceptableRelease(launcherVersion, manifest.orvaVersion) != 0) return;
        Fatal(kExitFailure, "Unable to locate ORVA meeting specification \"%s\"", manifest.orvaVersion);
    }
    const char *mainClass = manifest.mainClass != nullptr ? manifest.mainClass : "";
    if (strlen(mainClass) > kPathSize) Fatal(kExitFailure, "Error: main-class: attribute exceeds system limits\n");
    PutEnvEntry("_JAVA_VERSION_SET", mainClass);
    ExecORVA(installation, reexec);
}

void SelectVersion(const char *launcherVersion, int argc, char **argv, int typedArgc, char **typedArgv,
                   LaunchPlan *plan) {
    if (getenv("_JAVA_VERSION_SET") != nullptr) return;

    auto **reexec = static_cast<char **>(STROV_MemAlloc((typedArgc + 1) * sizeof(char *)));
    const PrePassOptions none = {nullptr, -1, false, false, nullptr, nullptr};
    PrePassOptions found = none;
    ScanOptions(typedArgc, typedArgv, reexec, &found);
    if (argv != typedArgv) {
        // The settings come from the command line with its argument files read.
        auto **scratch = static_cast<char **>(STROV_MemAlloc((argc + 1) * sizeof(char *)));
        found = none;
        ScanOptions(argc, argv, scratch, &found);
        STROV_MemFree(scratch);
    }

    ManifestSummary manifest = {};
    bool manifestRead = found.jarMode && found.operand != nullptr;
    if (manifestRead) ReadManifest(found.operand, &manifest);
    HandOverSplash(found, manifest, manifestRead, plan);

    if (found.versionSpec != nullptr) manifest.orvaVersion = const_cast<char *>(found.versionSpec);
    if (found.restrictSearch >= 0) manifest.orvaRestrictSearch = static_cast<unsigned char>(found.restrictSearch);
    if (manifest.orvaVersion != nullptr) MeetRequirement(manifest, launcherVersion, reexec);

    STROV_FreeManifest();
    STROV_MemFree(reexec);
}

void RemoveHandOverVariables(LaunchPlan *plan) {
    UnsetEnv("_JAVA_VERSION_SET");
    UnsetEnv("_JAVA_SPLASH_FILE");
    UnsetEnv("_JAVA_SPLASH_JAR");
    STROV_MemFree(plan->splash_jar_entry);
    STROV_MemFree(plan->splash_file_entry);
    plan->splash_jar_entry = plan->splash_file_entry = nullptr;
}

// 1 when the environment entry `entry` ("NAME=value") belongs to `name`.
static int match_noeq(const char *entry, const char *name) {
    size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && entry[length] == '=' ? 1 : 0;
}

// Removes every entry of `name` by moving the later ones down, in order: a process started with a raw
// environment may hold a name more than once, and getenv finds only the first. The removed texts are not
// released, since they may belong to the start-up environment or to whoever put them.
int UnsetEnv(const char *name) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '=') != nullptr) return -1;
    if (environ == nullptr) return 0;
    char **kept = environ;
    for (char **entry = environ; *entry != nullptr; entry++)
        if (match_noeq(*entry, name) == 0) *kept++ = *entry;
    *kept = nullptr;
    return 0;
}
