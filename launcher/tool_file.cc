#include "tool_file.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "execution_environment.h"
#include "file_read.h"
#include "report.h"
#include "strov.h"
#include "tool_definition.h"
#include "trace.h"

// The name the executable is installed under, which names no tool.
static const char kOwnName[] = "tool-launcher";

static bool IsToolName(const char *name) {
    if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return false;
    return name[strspn(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-")] == '\0';
}

const char *ToolNameOf(const char *program) {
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

// The definition file's text; ends the run when it cannot be read or another user may write it or its directory.
static FileText ReadDefinitionFile(const char *path) {
    FileReadRules rules = {};
    rules.limit = kToolDefinitionLimit;
    rules.regularOnly = true;
    rules.ownerOnlyWrites = true;
    FileText file;
    switch (ReadBoundedFile(path, rules, &file)) {
        case kFileRead:
            break;
        case kFileNotRegular:
            Fatal(kExitFailure, "Error: %s is not a regular file", path);
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: %s is larger than 1 MiB", path);
        case kFileOthersWrite:
            Fatal(kExitFailure, "Error: %s may be written by another user: a tool's definition belongs to root or to "
                  "the user who runs it, and only its owner may write it", path);
        default:
            Fatal(kExitFailure, "Error: could not read %s: %s", path, strerror(file.error));
    }
    // Whoever may write the directory may put another file in its place.
    char directory[kPathSize];
    snprintf(directory, sizeof directory, "%.*s", static_cast<int>(strrchr(path, '/') - path), path);
    struct stat status;
    if (stat(directory, &status) != 0 || !OnlyOwnerWrites(status))
        Fatal(kExitFailure, "Error: %s may be written by another user: its directory %s may be written by others "
              "than root or the user who runs it", path, directory);
    return file;
}

const LauncherDefinition &ReadToolFile(const LauncherDefinition &prebuilt, const char *name,
                                       Installation *installation) {
    const char *home = installation->home;
    if (home[0] == '\0') Fatal(kExitFailure, "Can't determine application home");
    char path[kPathSize];
    int written = snprintf(path, sizeof path, "%s/lib/%s.tool", home, name);
    if (written < 0 || written >= static_cast<int>(sizeof path))
        Fatal(kExitFailure, "Error: the path of the definition of %s is too long", name);

    FileText file = ReadDefinitionFile(path);
    ToolDefinition tool;
    ToolDefinitionError error;
    if (!ParseToolDefinition(file.text, file.length, &tool, &error))
        Fatal(kExitFailure, "Error: %s, line %d: %s", path, error.line, ToolDefinitionFaultText(error));
    if (_launcher_debug)
        printf("Tool definition %s: %d arguments, %d class-path entries\n", path, tool.javaArgCount,
               tool.classPathCount);

    auto *definition = static_cast<LauncherDefinition *>(STROV_MemAlloc(sizeof(LauncherDefinition)));
    *definition = prebuilt;
    if (tool.release != nullptr) definition->launcherVersion = tool.release;
    definition->toolWrapper = true;
    definition->java_args = tool.javaArgs;
    definition->java_args_count = tool.javaArgCount;
    definition->app_classpath = tool.classPath;
    definition->app_classpath_count = tool.classPathCount;
    definition->classDataArchiveBuiltIn = tool.classDataArchive;
    installation->name = name;
    return *definition;
}
