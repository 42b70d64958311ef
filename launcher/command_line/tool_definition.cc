#include "tool_definition.h"

#include <string.h>

#include "argument_files.h"
#include "strov.h"
#include "text.h"

namespace {

enum Key { kJavaArgs, kClassPath, kLinks, kRelease, kClassDataArchive, kClassDataArchives, kNoKey };

// The lines of the three lists, in the order of the file: the lists are laid out once at the end, in one block,
// since a key's lines may stand between another's.
struct ListLine {
    Key key;
    const char *words;  // the first word after the key, in the block of words
    int count;
};

struct ListLines {
    ListLine small[16];
    ListLine *lines = small;
    int count = 0;
    int capacity = 16;
    int words[3] = {0, 0, 0};  // per list
};

void AddListLine(ListLines *lines, Key key, const char *words, int count) {
    if (lines->count == lines->capacity) {
        auto *grown = static_cast<ListLine *>(STROV_MemAlloc(2 * lines->capacity * sizeof(ListLine)));
        memcpy(grown, lines->lines, lines->count * sizeof(ListLine));
        if (lines->lines != lines->small) STROV_MemFree(lines->lines);
        lines->lines = grown;
        lines->capacity *= 2;
    }
    lines->lines[lines->count++] = ListLine{key, words, count};
    lines->words[key] += count;
}

Key KeyOf(const char *word) {
    static const char *const kKeys[] = {"JAVA_ARGS", "CLASSPATH",          "LINKS",
                                        "RELEASE",   "CLASS_DATA_ARCHIVE", "CLASS_DATA_ARCHIVES"};
    for (int key = kJavaArgs; key < kNoKey; key++)
        if (strcmp(word, kKeys[key]) == 0) return static_cast<Key>(key);
    return kNoKey;
}

// Whether `path` holds ".." as a whole component: one at its start or after a '/', ending at a '/', at `end`
// (a character other than '/') or at the path's end. (strchr, which the start-up binds anyway: the dynamic
// loader's binding of another search function costs more than the search.)
bool HoldsParentComponent(const char *path, char end) {
    for (const char *at = path; at != nullptr; at = strchr(at, '/')) {
        if (*at == '/') at++;
        if (at[0] == '.' && at[1] == '.' && (at[2] == '/' || at[2] == end || at[2] == '\0')) return true;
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

// The number of archives kept, as launcher_add_tool takes it: 1 to 99, written without a leading zero; 0 when the
// word is not such a number.
int ArchivesKept(const char *word) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (word[0] < '1' || word[0] > '9') return 0;
    if (word[1] == '\0') return word[0] - '0';
    if (!digit(word[1]) || word[2] != '\0') return 0;
    return (word[0] - '0') * 10 + (word[1] - '0');
}

bool Refuse(ToolDefinitionError *error, ToolDefinitionFault fault, int line, const char *word) {
    *error = ToolDefinitionError{fault, line, word};
    return false;
}

// The word after `word` in the block of a line's words.
const char *NextWord(const char *word) { return word + strlen(word) + 1; }

// Takes one line's words, `count` of them from `words` on (the key first), into the definition or the lines of
// the lists.
bool TakeLine(Key key, const char *words, int count, int line, ListLines *lists, ToolDefinition *definition,
              ToolDefinitionError *error) {
    switch (key) {
        case kNoKey:
            return Refuse(error, kToolUnknownKey, line, words);
        case kRelease:
            if (count != 2 || definition->release != nullptr) return Refuse(error, kToolReleaseWords, line, nullptr);
            definition->release = NextWord(words);
            return true;
        case kClassDataArchive:
            if (count != 1) return Refuse(error, kToolArchiveWords, line, nullptr);
            definition->classDataArchive = true;
            return true;
        case kClassDataArchives:
            if (count != 2 || definition->archivesKept != 0 || ArchivesKept(NextWord(words)) == 0)
                return Refuse(error, kToolArchivesWords, line, nullptr);
            definition->archivesKept = ArchivesKept(NextWord(words));
            return true;
        default:
            break;
    }
    const char *word = words;
    for (int i = 1; i < count; i++) {
        word = NextWord(word);
        if (key == kClassPath && !StaysInside(word)) return Refuse(error, kToolLeavesInstallation, line, word);
        if (key == kLinks && !IsLink(word)) return Refuse(error, kToolLinkForm, line, word);
    }
    if (count > 1) AddListLine(lists, key, NextWord(words), count - 1);
    return true;
}

// Lays out the list of `key` from `at` on, ending with a null entry; returns the entry after it.
const char **LayOut(const ListLines &lists, Key key, const char **at) {
    for (int i = 0; i < lists.count; i++) {
        const ListLine &line = lists.lines[i];
        if (line.key != key) continue;
        const char *word = line.words;
        for (int j = 0; j < line.count; j++, word = NextWord(word)) *at++ = word;
    }
    *at = nullptr;
    return at + 1;
}

}  // namespace

bool ParseToolDefinition(const char *text, size_t length, ToolDefinition *definition, ToolDefinitionError *error) {
    *definition = ToolDefinition{};
    if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) return Refuse(error, kToolByteOrderMark, 1, nullptr);
    // Each line's words go into the one block, one line after another: a line of n bytes gives at most n + 1.
    char *block = static_cast<char *>(STROV_MemAlloc(length + 1));
    definition->words = block;
    ListLines lists;
    int line = 0;
    int lastJavaArgs = 0;
    int lastClassPath = 0;
    size_t start = 0;
    while (start < length) {
        line++;
        // The text ends in a NUL (ReadBoundedFile's, or the caller's). Where a NUL byte of the file comes before
        // the next line end, the rest of the text goes to the argument parser, which reports it on this line.
        const char *end = strchr(text + start, '\n');
        size_t lineLength = end != nullptr ? static_cast<size_t>(end - text) - start : length - start;
        int quoteLine = 0;
        int count = ParseArgumentText(text + start, lineLength, block, &quoteLine);
        bool taken = count >= 0;
        if (count == kArgumentTextOpenQuote) Refuse(error, kToolOpenQuote, line, nullptr);
        if (count == kArgumentTextNulByte) Refuse(error, kToolNulByte, line, nullptr);
        // A mark at the start of a later line begins a word that no key is.
        if (count == kArgumentTextByteOrderMark) Refuse(error, kToolUnknownKey, line, "\xef\xbb\xbf");
        Key key = count > 0 ? KeyOf(block) : kNoKey;
        if (count > 0) taken = TakeLine(key, block, count, line, &lists, definition, error);
        if (!taken) {
            if (lists.lines != lists.small) STROV_MemFree(lists.lines);
            return false;
        }
        if (count > 0) {
            if (key == kJavaArgs) lastJavaArgs = line;
            if (key == kClassPath) lastClassPath = line;
            for (int i = 0; i < count; i++) block = const_cast<char *>(NextWord(block));
        }
        start += lineLength + 1;
    }
    int lastLine = line > 0 ? line : 1;

    auto **items = static_cast<const char **>(
        STROV_MemAlloc((lists.words[kJavaArgs] + lists.words[kClassPath] + lists.words[kLinks] + 3) * sizeof(char *)));
    definition->lists = items;
    definition->javaArgs = items;
    definition->classPath = LayOut(lists, kJavaArgs, items);
    definition->links = LayOut(lists, kClassPath, definition->classPath);
    LayOut(lists, kLinks, definition->links);
    definition->javaArgCount = lists.words[kJavaArgs];
    definition->classPathCount = lists.words[kClassPath];
    definition->linkCount = lists.words[kLinks];
    if (lists.lines != lists.small) STROV_MemFree(lists.lines);

    bool toolClass = false;
    for (int i = 0; i < definition->javaArgCount && !toolClass; i++)
        toolClass = definition->javaArgs[i][0] != '-' || definition->javaArgs[i][1] != 'J';
    if (!toolClass) return Refuse(error, kToolNoToolClass, lastJavaArgs > 0 ? lastJavaArgs : lastLine, nullptr);
    if (definition->classPathCount == 0)
        return Refuse(error, kToolNoClassPath, lastClassPath > 0 ? lastClassPath : lastLine, nullptr);
    return true;
}

char *ToolDefinitionFaultText(const ToolDefinitionError &error) {
    switch (error.fault) {
        case kToolUnknownKey:
            return FormattedText("unknown key \"%s\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, "
                                 "CLASS_DATA_ARCHIVE, CLASS_DATA_ARCHIVES or LINKS", error.word);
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
        case kToolArchivesWords:
            return FormattedText("CLASS_DATA_ARCHIVES takes one word, a number of archives from 1 to 99, and is "
                                 "given once");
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
