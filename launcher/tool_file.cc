/*
 * Turns argv[0] into a tool name and builds the path <home>/lib/<name>.tool. It reads that file
 * through ReadTrustedFile, which trusts the installation's owner besides root and the user, and
 * parses it into a ToolDefinition. ToolRelease does this early, from the executable's location,
 * only to fetch the release. ReadToolFile does it later with the installation already set up, and
 * lays the file's words over a copy of the prebuilt definition. Each fault checked here ends the
 * process through Fatal with status kExitFailure.
 */
#include "tool_file.h"

#include <stdio.h>
#include <string.h>

#include "executable_location.h"
#include "execution_environment.h"
#include "file_read.h"
#include "report.h"
#include "strov.h"
#include "tool_definition.h"
#include "trace.h"
#include "trusted_file.h"

// The name the executable is installed under, which names no tool.
static const char kOwnName[] = "tool-launcher";

// Accepts ASCII letters and digits only, whatever the locale, unlike isalnum.
static bool IsAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A launcher's name as launcher_add_tool takes it: letters, digits, '.', '_', '+' and '-', not beginning with
// one of the four.
static bool IsToolName(const char *name) {
    // An empty name fails here because its first character is the NUL, and so do names such as
    // "-x" or ".tool".
    if (!IsAlphanumeric(name[0])) return false;
    for (const char *c = name; *c != '\0'; c++)
        if (!IsAlphanumeric(*c) && *c != '.' && *c != '_' && *c != '+' && *c != '-') return false;
    return true;
}

const char *ToolNameOf(const char *program) {
    // The name returned is a pointer into `program`, not a copy. For example, "/usr/bin/mvn" gives
    // "mvn", while a path ending in '/' gives an empty name, which IsToolName refuses.
    const char *slash = strrchr(program, '/');
    const char *name = slash != nullptr ? slash + 1 : program;
    if (strcmp(name, kOwnName) == 0)
        Fatal(kExitFailure,
              "tool-launcher starts a Java tool that a file defines. Started under the tool's name, as a copy or\n"
              "hard link named bin/<name> or as a symbolic link named <name> that leads to it, it reads the lines\n"
              "of lib/<name>.tool of its installation, for instance lib/mvn.tool:\n"
              "\n"
              "    JAVA_ARGS -J-Dmaven.home=/usr/share/maven org.codehaus.plexus.classworlds.launcher.Launcher\n"
              "    CLASSPATH /lib/maven/plexus-classworlds.jar\n"
              "\n"
              "Under its own name it runs nothing. See tool-launcher(1).");
    if (!IsToolName(name))
        Fatal(kExitFailure, "Error: tool-launcher started as \"%s\": a tool's name is a file name of letters, digits, "
              "'.', '_', '+' and '-'", name);
    return name;
}

// The definition file's text, read by the rule of trust (trusted_file.h): `owner` owns the installation. Ends
// the run when the file cannot be read, or another user may write it or a directory on its way.
static FileText ReadDefinitionFile(const char *path, uid_t owner) {
    // The rules are zeroed so that every rule not set here keeps its zero value; the file must be
    // regular and no larger than kToolDefinitionLimit.
    FileReadRules rules = {};
    rules.limit = kToolDefinitionLimit;
    rules.regularOnly = true;
    FileText file;
    TrustedOpen trust;
    switch (ReadTrustedFile(path, owner, rules, &file, &trust)) {
        case kFileRead:
            return file;
        case kFileNotRegular:
            Fatal(kExitFailure, "Error: %s is not a regular file", path);
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: %s is larger than 1 MiB", path);
        case kFileUntrusted:
            ReportUntrustedFile(path, "a tool's definition", trust);
        default:
            Fatal(kExitFailure, "Error: could not read %s: %s", path, strerror(file.error));
    }
}

// Reads and parses lib/<name>.tool of the installation at `home` into *tool; every fault ends the run.
static void ReadDefinition(const char *home, const char *name, ToolDefinition *tool) {
    // The home is empty when ToolRelease found no executable to take it from.
    if (home[0] == '\0') Fatal(kExitFailure, "Can't determine application home");
    // <home>/lib/<name>.tool, joined by hand: the start-up formats no other text at this point.
    char path[kPathSize];
    size_t homeLength = strlen(home);
    size_t nameLength = strlen(name);
    // The sizeof includes the NUL. For home "/opt/x" (6) and name "mvn" (3), 6 + 3 + 11 = 20
    // bytes, exactly what "/opt/x/lib/mvn.tool" and its NUL take.
    if (homeLength + nameLength + sizeof "/lib/.tool" > sizeof path)
        Fatal(kExitFailure, "Error: the path of the definition of %s is too long", name);
    char *at = path;
    // memcpy returns its destination, so each step moves `at` past what it copied.
    at = static_cast<char *>(memcpy(at, home, homeLength)) + homeLength;
    at = static_cast<char *>(memcpy(at, "/lib/", 5)) + 5;
    at = static_cast<char *>(memcpy(at, name, nameLength)) + nameLength;
    // sizeof ".tool" is 6, so the terminating NUL is copied as well.
    memcpy(at, ".tool", sizeof ".tool");

    // When home cannot be stat'ed, InstallationOwner gives kNoOwner, and the walk then trusts only
    // root and the effective user.
    FileText file = ReadDefinitionFile(path, InstallationOwner(home));
    ToolDefinitionError error;
    if (!ParseToolDefinition(file.text, file.length, tool, &error))
        Fatal(kExitFailure, "Error: %s, line %d: %s", path, error.line, ToolDefinitionFaultText(error));
    if (_launcher_debug)
        printf("Tool definition %s: %d arguments, %d class-path entries\n", path, tool->javaArgCount,
               tool->classPathCount);
}

const char *ToolRelease(const char *program, const char *name, const char *prebuiltRelease) {
    // When no executable path is found, home stays empty, and ReadDefinition ends the run.
    const char *executable = SetExecname(program);
    char home[kPathSize] = "";
    if (executable != nullptr) ApplicationHomeOf(executable, home, sizeof home);
    ToolDefinition tool;
    ReadDefinition(home, name, &tool);
    // A file without a RELEASE line leaves the prebuilt release in effect.
    return tool.release != nullptr ? tool.release : prebuiltRelease;
}

const LauncherDefinition &ReadToolFile(const LauncherDefinition &prebuilt, const char *name,
                                       Installation *installation, LauncherDefinition *loaded) {
    ToolDefinition tool;
    ReadDefinition(installation->home, name, &tool);

    LauncherDefinition *definition = loaded;
    *definition = prebuilt;
    if (tool.release != nullptr) definition->launcherVersion = tool.release;
    definition->toolWrapper = true;
    definition->java_args = tool.javaArgs;
    definition->java_args_count = tool.javaArgCount;
    definition->app_classpath = tool.classPath;
    definition->app_classpath_count = tool.classPathCount;
    definition->classDataArchiveBuiltIn = tool.classDataArchive;
    // An archivesKept of 0 leaves the prebuilt count in place.
    if (tool.archivesKept != 0) definition->classDataArchivesKept = tool.archivesKept;
    // The name points into argv[0], as ToolNameOf returns it, and argv lives for the whole
    // process.
    installation->name = name;
    // The reference is to *loaded, so it is valid only as long as the caller's object is.
    return *definition;
}
