#include "version_select.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher.h"
#include "report.h"
#include "runtime_search.h"
#include "strov.h"

char *splash_file_entry = nullptr;
char *splash_jar_entry = nullptr;

// What the leading options of the command line say.
struct PrePassOptions {
    const char *versionSpec;  // "-version:" value, or null
    int restrictSearch;       // -1 unset, 1 "-orva-restrict-search", 0 "-no-orva-restrict-search"
    bool jarMode;
    bool headless;
    const char *splashFile;   // "-splash:" value, or null
    const char *operand;      // the main class or JAR file, or null
};

static bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Tests one word that stays on the command line for the headless and splash settings.
static void NoteSetting(const char *word, PrePassOptions *found) {
    if (strcmp(word, "-Djava.awt.headless=true") == 0) found->headless = true;
    else if (StartsWith(word, "-Djava.awt.headless=")) found->headless = false;
    else if (StartsWith(word, "-splash:")) found->splashFile = word + 8;
}

// Scans the leading options into `found` and fills `reexec` with the command line without the version
// options.
static void ScanOptions(int argc, char **argv, char **reexec, PrePassOptions *found) {
    int n = 0;
    reexec[n++] = argv[0];
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        const char *word = argv[i];
        if (StartsWith(word, "-version:")) {
            found->versionSpec = word + 9;
        } else if (strcmp(word, "-orva-restrict-search") == 0) {
            found->restrictSearch = 1;
        } else if (strcmp(word, "-no-orva-restrict-search") == 0 || strcmp(word, "-orva-no-restrict-search") == 0) {
            found->restrictSearch = 0;
        } else {
            if (strcmp(word, "-jar") == 0) found->jarMode = true;
            if ((strcmp(word, "-classpath") == 0 || strcmp(word, "-cp") == 0) && i + 1 < argc) {
                reexec[n++] = argv[i++];
            }
            NoteSetting(argv[i], found);
            reexec[n++] = argv[i];
        }
    }
    if (i < argc) found->operand = argv[i];
    for (; i < argc; i++) reexec[n++] = argv[i];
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
    if (result == 0) return;
    ReportErrorMessage2(result == -1 ? "Unable to access jarfile %s" : "Invalid or corrupt jarfile %s", jarfile,
                        true);
    exit(1);
}

static void HandOverSplash(const PrePassOptions &found, const ManifestSummary &manifest, bool manifestRead) {
    if (found.headless) return;
    const char *file = found.splashFile;
    const char *jar = nullptr;
    if (file == nullptr && manifestRead && manifest.splashImage != nullptr) {
        file = manifest.splashImage;
        jar = found.operand;
    }
    if (file != nullptr) splash_file_entry = PutEnvEntry("_JAVA_SPLASH_FILE", file);
    if (jar != nullptr) splash_jar_entry = PutEnvEntry("_JAVA_SPLASH_JAR", jar);
}

// Honours the version requirement: executes an installation that meets it, or goes on when this launcher
// does; otherwise ends the run.
static void MeetRequirement(const ManifestSummary &manifest, char **reexec) {
    if (STROV_ValidVersionString(manifest.orvaVersion) == 0) {
        ReportErrorMessage2("Syntax error in version specification \"%s\"", manifest.orvaVersion, true);
        exit(1);
    }
    char *installation = LocateORVA(&manifest);
    if (_launcher_debug)
        printf("ORVA-Version = %s, ORVA-Restrict-Search = %s Selected = %s\n", manifest.orvaVersion,
               manifest.orvaRestrictSearch != 0 ? "true" : "false",
               installation != nullptr ? installation : "null");
    if (installation == nullptr) {
        if (STROV_AcceptableRelease(launcherVersion, manifest.orvaVersion) != 0) return;
        ReportErrorMessage2("Unable to locate ORVA meeting specification \"%s\"", manifest.orvaVersion, true);
        exit(1);
    }
    const char *mainClass = manifest.mainClass != nullptr ? manifest.mainClass : "";
    if (strlen(mainClass) > kPathSize) {
        ReportErrorMessage("Error: main-class: attribute exceeds system limits\n", true);
        exit(1);
    }
    PutEnvEntry("_JAVA_VERSION_SET", mainClass);
    ExecORVA(installation, reexec);
}

void SelectVersion(int argc, char **argv, int typedArgc, char **typedArgv) {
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
    HandOverSplash(found, manifest, manifestRead);

    if (found.versionSpec != nullptr) manifest.orvaVersion = const_cast<char *>(found.versionSpec);
    if (found.restrictSearch >= 0) manifest.orvaRestrictSearch = static_cast<unsigned char>(found.restrictSearch);
    if (manifest.orvaVersion != nullptr) MeetRequirement(manifest, reexec);

    STROV_FreeManifest();
    STROV_MemFree(reexec);
}
