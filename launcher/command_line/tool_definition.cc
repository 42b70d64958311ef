#include "tool_definition.h"

#include <string.h>

#include "argument_files.h"
#include "strov.h"
#include "text.h"

namespace {

// A list that grows as lines add to it, ending with a null entry.
struct WordList {
    const char **items = nullptr;
    int count = 0;
    int capacity = 0;
};

void Append(WordList *list, const char *word) {
    if (list->count + 1 >= list->capacity) {
        int larger = list->capacity == 0 ? 8 : list->capacity * 2;
        auto **grown = static_cast<const char **>(STROV_MemAlloc(larger * sizeof(char *)));
        if (list->count > 0) memcpy(grown, list->items, list->count * sizeof(char *));
        STROV_MemFree(list->items);
        list->items = grown;
        list->capacity = larger;
    }
    list->items[list->count++] = word;
    list->items[list->count] = nullptr;
}

enum Key { kJavaArgs, kClassPath, kLinks, kRelease, kClassDataArchive, kNoKey };

Key KeyOf(const char *word) {
    static const char *const kKeys[] = {"JAVA_ARGS", "CLASSPATH", "LINKS", "RELEASE", "CLASS_DATA_ARCHIVE"};
    for (int key = kJavaArgs; key < kNoKey; key++)
        if (strcmp(word, kKeys[key]) == 0) return static_cast<Key>(key);
    return kNoKey;
}

// Whether `path` holds ".." as a whole component, a component ending at '/' or at `end` (a character).
bool HoldsParentComponent(const char *path, char end) {
    for (const char *at = path; (at = strstr(at, "..")) != nullptr; at++) {
        bool starts = at == path || at[-1] == '/';
        bool ends = at[2] == '/' || at[2] == end;
        if (starts && ends) return true;
    }
    return false;
}

// A class-path entry is appended to the installation directory, so it begins with '/' and never climbs out.
bool StaysInside(const char *entry) { return entry[0] == '/' && !HoldsParentComponent(entry, '\0'); }

// <path>=<target>: a path inside the installation (not beginning with '/', no ".." component) and an absolute
// target.
bool IsLink(const char *link) {
    const char *equals = strchr(link, '=');
    return equals != nullptr && link[0] != '/' && link[0] != '=' && equals[1] == '/' &&
           !HoldsParentComponent(link, '=');
}

bool Refuse(ToolDefinitionError *error, ToolDefinitionFault fault, int line, const char *word) {
    *error = ToolDefinitionError{fault, line, word};
    return false;
}

// Adds one line's words (the key first) to the definition.
bool TakeLine(const char *const *words, int count, int line, WordList lists[3], ToolDefinition *definition,
              ToolDefinitionError *error) {
    Key key = KeyOf(words[0]);
    switch (key) {
        case kNoKey:
            return Refuse(error, kToolUnknownKey, line, words[0]);
        case kRelease:
            if (count != 2 || definition->release != nullptr) return Refuse(error, kToolReleaseWords, line, nullptr);
            definition->release = words[1];
            return true;
        case kClassDataArchive:
            if (count != 1) return Refuse(error, kToolArchiveWords, line, nullptr);
            definition->classDataArchive = true;
            return true;
        default:
            break;
    }
    for (int i = 1; i < count; i++) {
        if (key == kClassPath && !StaysInside(words[i])) return Refuse(error, kToolLeavesInstallation, line, words[i]);
        if (key == kLinks && !IsLink(words[i])) return Refuse(error, kToolLinkForm, line, words[i]);
        Append(&lists[key], words[i]);
    }
    return true;
}

}  // namespace

bool ParseToolDefinition(const char *text, size_t length, ToolDefinition *definition, ToolDefinitionError *error) {
    *definition = ToolDefinition{};
    if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) return Refuse(error, kToolByteOrderMark, 1, nullptr);
    // Each line's words go into the one block, one line after another: a line of n bytes gives at most n + 1.
    char *block = static_cast<char *>(STROV_MemAlloc(length + 1));
    WordList lists[3];
    WordList lineWords;
    int line = 0;
    int lastJavaArgs = 0;
    int lastClassPath = 0;
    size_t start = 0;
    while (start < length) {
        line++;
        const char *end = static_cast<const char *>(memchr(text + start, '\n', length - start));
        size_t lineLength = end != nullptr ? static_cast<size_t>(end - text) - start : length - start;
        int quoteLine = 0;
        int count = ParseArgumentText(text + start, lineLength, block, &quoteLine);
        if (count == kArgumentTextOpenQuote) return Refuse(error, kToolOpenQuote, line, nullptr);
        if (count == kArgumentTextNulByte) return Refuse(error, kToolNulByte, line, nullptr);
        // A mark at the start of a later line begins a word that no key is.
        if (count == kArgumentTextByteOrderMark) return Refuse(error, kToolUnknownKey, line, "\xef\xbb\xbf");
        lineWords.count = 0;
        for (int i = 0; i < count; i++, block += strlen(block) + 1) Append(&lineWords, block);
        if (lineWords.count > 0) {
            if (!TakeLine(lineWords.items, lineWords.count, line, lists, definition, error)) return false;
            Key key = KeyOf(lineWords.items[0]);
            if (key == kJavaArgs) lastJavaArgs = line;
            if (key == kClassPath) lastClassPath = line;
        }
        start += lineLength + 1;
    }
    STROV_MemFree(lineWords.items);
    int lastLine = line > 0 ? line : 1;

    bool toolClass = false;
    for (int i = 0; i < lists[kJavaArgs].count && !toolClass; i++)
        toolClass = !StartsWith(lists[kJavaArgs].items[i], "-J");
    if (!toolClass) return Refuse(error, kToolNoToolClass, lastJavaArgs > 0 ? lastJavaArgs : lastLine, nullptr);
    if (lists[kClassPath].count == 0)
        return Refuse(error, kToolNoClassPath, lastClassPath > 0 ? lastClassPath : lastLine, nullptr);

    definition->javaArgs = lists[kJavaArgs].items;
    definition->javaArgCount = lists[kJavaArgs].count;
    definition->classPath = lists[kClassPath].items;
    definition->classPathCount = lists[kClassPath].count;
    definition->links = lists[kLinks].items;
    definition->linkCount = lists[kLinks].count;
    return true;
}

char *ToolDefinitionFaultText(const ToolDefinitionError &error) {
    switch (error.fault) {
        case kToolUnknownKey:
            return FormattedText("unknown key \"%s\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, "
                                 "CLASS_DATA_ARCHIVE or LINKS", error.word);
        case kToolNoToolClass:
            return FormattedText("no tool class: JAVA_ARGS needs a word that does not begin with -J, the class "
                                 "whose main method runs");
        case kToolNoClassPath:
            return FormattedText("CLASSPATH needs at least one entry");
        case kToolLeavesInstallation:
            return FormattedText("class-path entry \"%s\" leaves the installation: an entry begins with '/', is "
                                 "appended to the installation directory and holds no '..'", error.word);
        case kToolReleaseWords:
            return FormattedText("RELEASE takes one word, the release text, and is given once");
        case kToolArchiveWords:
            return FormattedText("CLASS_DATA_ARCHIVE takes no words");
        case kToolLinkForm:
            return FormattedText("link \"%s\" is not <path inside the installation>=<absolute target>", error.word);
        case kToolOpenQuote:
            return FormattedText("a quote is not closed on its line");
        case kToolNulByte:
            return FormattedText("the line holds a NUL byte");
        case kToolByteOrderMark:
            return FormattedText("the file begins with a UTF-8 byte-order mark; write the file without one");
    }
    return FormattedText("unreadable definition");
}
