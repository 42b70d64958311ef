// A tool's definition written as a file, lib/<name>.tool of the installation, which the prebuilt tool-launcher
// reads when it is started as <name>: the lines are the call of launcher_add_tool (LauncherFamily.cmake), so that
// a definition moves between the two without change.
//
//     # lib/mvn.tool
//     JAVA_ARGS -J-Dmaven.home=/usr/share/maven org.codehaus.plexus.classworlds.launcher.Launcher
//     CLASSPATH /lib/maven/plexus-classworlds.jar
//
// A line is a key and its words: JAVA_ARGS, CLASSPATH and LINKS continue their lists when they repeat, RELEASE
// takes one word, CLASS_DATA_ARCHIVE none, CLASS_DATA_ARCHIVES one number. Words are quoted as in argument files, within their line; a line whose
// first character other than blanks is '#' is a comment, and empty lines are skipped.
#pragma once

#include <stddef.h>

// The largest definition file the launcher reads, in bytes.
constexpr size_t kToolDefinitionLimit = 1 << 20;

// Why a definition is refused.
enum ToolDefinitionFault {
    kToolUnknownKey,          // the line's first word is not a key
    kToolNoToolClass,         // every JAVA_ARGS word begins with -J
    kToolNoClassPath,         // no CLASSPATH entry
    kToolLeavesInstallation,  // a class-path entry that does not begin with '/' or holds a ".." component
    kToolReleaseWords,        // RELEASE without exactly one word, or given again
    kToolArchiveWords,        // CLASS_DATA_ARCHIVE with words
    kToolArchivesWords,       // CLASS_DATA_ARCHIVES without one number from 1 to 99, or given again
    kToolLinkForm,            // a LINKS word that is not <path inside the installation>=<absolute target>
    kToolOpenQuote,           // a quote not closed on its line
    kToolNulByte,             // a NUL byte in a line
    kToolByteOrderMark,       // the file begins with a UTF-8 byte-order mark
};

struct ToolDefinitionError {
    ToolDefinitionFault fault;
    int line;                  // counted from 1
    const char *word;          // the key, entry or link at fault; null for the others
};

// The definition as the file gives it. The lists end with a null entry; their texts live in one block.
struct ToolDefinition {
    const char **javaArgs = nullptr;
    int javaArgCount = 0;
    const char **classPath = nullptr;
    int classPathCount = 0;
    const char **links = nullptr;
    int linkCount = 0;
    const char *release = nullptr;  // null when the file gives none
    bool classDataArchive = false;
    int archivesKept = 0;           // 0 when the file gives none
    char *words = nullptr;          // the block that holds every text (also a fault's word)
    const char **lists = nullptr;   // the block that holds the three lists
};

// Reads the definition from text[0..length), which a NUL byte follows (text[length]). Returns true with
// *definition filled, or false with the first fault in *error, whose word lies in definition->words. The texts and
// lists are in the blocks `words` and `lists` (from STROV_MemAlloc, or null), which the caller keeps as long as it
// uses them or the fault. The first fault is that of the first line at fault; then a missing tool class (named at
// the last JAVA_ARGS line, else the last line) and a missing class path (at the last CLASSPATH line, else the last
// line).
bool ParseToolDefinition(const char *text, size_t length, ToolDefinition *definition, ToolDefinitionError *error);

// The message of a fault, after "Error: <file>, line <n>: ", into a new text.
char *ToolDefinitionFaultText(const ToolDefinitionError &error);
