#include "version_selection.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trace.h"
#include "text.h"
#include "file_read.h"
#include "jar_attributes.h"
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
    const OptionWord *entry = FindOptionWord(word);
    if (entry == nullptr || (entry->readBy & kReadBySplash) == 0) return;
    if (StartsWith(word, "-splash:")) found->splashFile = word + 8;
    else if (StartsWith(word, "-Djava.awt.headless=")) found->headless = strcmp(word, "-Djava.awt.headless=true") == 0;
}

// Reads the leading options into `found`: the options and their values before the operand. A value is looked at
// for the splash settings only ("-cp -splash:x.png Main" shows x.png). Marks the version options it acts on.
static void ReadLeadingOptions(CommandLine *line, PrePassOptions *found) {
    for (int i = 0; i < line->operand; i++) {
        CommandWord &word = line->words[i];
        if (!Counts(word)) continue;
        const char *text = word.text;
        if (word.role == kRoleValue) {
            NoteSetting(text, found);
        } else if (StartsWith(text, "-version:")) {
            found->versionSpec = text + 9;
            word.actedOn |= kReadByVersionSelection;
        } else if (strcmp(text, "-orva-restrict-search") == 0) {
            found->restrictSearch = 1;
            word.actedOn |= kReadByVersionSelection;
        } else if (strcmp(text, "-no-orva-restrict-search") == 0 || strcmp(text, "-orva-no-restrict-search") == 0) {
            found->restrictSearch = 0;
            word.actedOn |= kReadByVersionSelection;
        } else {
            if (strcmp(text, "-jar") == 0) found->jarMode = true;
            NoteSetting(text, found);
        }
    }
    if (line->operand < line->count) found->operand = line->words[line->operand].text;
}

// "NAME=value" in a new text handed to the environment, which keeps referring to it.
static char *PutEnvEntry(const char *name, const char *value) {
    char *entry = FormattedText("%s=%s", name, value);
    putenv(entry);
    return entry;
}

static void ReadManifest(const char *jarfile, ManifestSummary *manifest) {
    int result = STROV_ParseManifest(jarfile, manifest);
    if (result == -1) Fatal(kExitFailure, "Unable to access jarfile %s", jarfile);
    if (result != 0) Fatal(kExitFailure, "Invalid or corrupt jarfile %s", jarfile);
}

// The splash image's value of the hand-over variable `name` for this run: `value`, put into the environment for a
// new image of the launcher (its entry recorded in *entry), which the run then reads itself; or, when this run
// names none, what an earlier image put.
static const char *HandOverSplashValue(const char *name, const char *value, char **entry) {
    if (value == nullptr) return getenv(name);
    *entry = PutEnvEntry(name, value);
    return *entry + strlen(name) + 1;
}

// The splash image: the file (or the JAR's entry) and the JAR; each null when this run names none.
static void HandOverSplash(const char *file, const char *jar, LaunchPlan *plan) {
    plan->splashFile = HandOverSplashValue(kSplashFileVariable, file, &plan->splash_file_entry);
    plan->splashJar = HandOverSplashValue(kSplashJarVariable, jar, &plan->splash_jar_entry);
}

// The splash image the leading options or the manifest name: "-splash:" wins over the manifest's image, which is
// an entry of the JAR; a headless run names none.
static void NameSplash(const PrePassOptions &found, const ManifestSummary &manifest, bool manifestRead,
                       LaunchPlan *plan) {
    const char *file = nullptr;
    const char *jar = nullptr;
    if (!found.headless) {
        file = found.splashFile;
        if (file == nullptr && manifestRead && manifest.splashImage != nullptr) {
            file = manifest.splashImage;
            jar = found.operand;
        }
    }
    HandOverSplash(file, jar, plan);
}

// Honours the version requirement: executes an installation that meets it, or goes on when this launcher
// does; otherwise ends the run.
static void MeetRequirement(const ManifestSummary &manifest, const SelectingLauncher &launcher,
                            const CommandLine &line) {
    if (STROV_ValidVersionString(manifest.orvaVersion) == 0)
        Fatal(kExitFailure, "Syntax error in version specification \"%s\"", manifest.orvaVersion);
    const char *launcherName = launcher.toolName != nullptr ? launcher.toolName : "java";
    char *installation = LocateORVA(&manifest, launcherName);
    if (_launcher_debug)
        printf("ORVA-Version = %s, ORVA-Restrict-Search = %s Selected = %s\n", manifest.orvaVersion,
               manifest.orvaRestrictSearch != 0 ? "true" : "false",
               installation != nullptr ? installation : "null");
    if (installation == nullptr) {
        const char *own = launcher.readRelease != nullptr ? launcher.readRelease(launcher) : launcher.release;
        if (STROV_AcceptableRelease(own, manifest.orvaVersion) != 0) return;
        Fatal(kExitFailure, "Unable to locate ORVA meeting specification \"%s\"", manifest.orvaVersion);
    }
    const char *mainClass = manifest.mainClass != nullptr ? manifest.mainClass : "";
    // Unlike the other messages, this one ends in a blank line: its text has a line end of its own.
    if (strlen(mainClass) > kPathSize) Fatal(kExitFailure, "Error: main-class: attribute exceeds system limits\n");
    PutEnvEntry("_JAVA_VERSION_SET", mainClass);
    char **reexec = ReexecArguments(line, kReadByVersionSelection);
    ExecORVA(installation, reexec, launcherName);
    STROV_MemFree(reexec);
}

void SelectVersion(const SelectingLauncher &launcher, CommandLine *line, LaunchPlan *plan) {
    if (getenv("_JAVA_VERSION_SET") != nullptr) {
        // An earlier image made the pass, and its splash image comes with the environment.
        HandOverSplash(nullptr, nullptr, plan);
        return;
    }

    PrePassOptions found = {nullptr, -1, false, false, nullptr, nullptr};
    ReadLeadingOptions(line, &found);

    ManifestSummary manifest = {};
    bool manifestRead = found.jarMode && found.operand != nullptr;
    if (manifestRead) {
        ReadManifest(found.operand, &manifest);
        KeepJarAttributes(found.operand, &plan->jarAttributes);
    }
    NameSplash(found, manifest, manifestRead, plan);

    if (found.versionSpec != nullptr) manifest.orvaVersion = const_cast<char *>(found.versionSpec);
    if (found.restrictSearch >= 0) manifest.orvaRestrictSearch = static_cast<unsigned char>(found.restrictSearch);
    if (manifest.orvaVersion != nullptr) MeetRequirement(manifest, launcher, *line);

    STROV_FreeManifest();
}

void RemoveHandOverVariables(LaunchPlan *plan) {
    UnsetEnv("_JAVA_VERSION_SET");
    UnsetEnv(kSplashFileVariable);
    UnsetEnv(kSplashJarVariable);
    STROV_MemFree(plan->splash_jar_entry);
    STROV_MemFree(plan->splash_file_entry);
    plan->splash_jar_entry = plan->splash_file_entry = nullptr;
    plan->splashFile = plan->splashJar = nullptr;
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
