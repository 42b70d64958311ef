// A tool's definition file: the input is the text of one. ParseToolDefinition is checked against a plain reading
// of the rules (a line is a key and its words, split as in argument files; the keys' lists, RELEASE and
// CLASS_DATA_ARCHIVE and CLASS_DATA_ARCHIVES; the faults and the lines they name), and a definition it takes, written back with every
// word quoted, must parse again to the same definition.
#include <string.h>

#include <string>
#include <vector>

#include "argument_files.h"
#include "fuzz_support.h"
#include "strov.h"
#include "tool_definition.h"

namespace {

using Words = std::vector<std::string>;

struct Reading {
    bool taken = false;
    ToolDefinitionFault fault = kToolUnknownKey;
    int line = 0;
    Words lists[3];  // JAVA_ARGS, CLASSPATH, LINKS
    bool hasRelease = false;
    std::string release;
    bool archive = false;
    int kept = 0;
};

bool ParentComponent(const std::string &path, char end) {
    for (size_t at = 0; at != std::string::npos; at = path.find('/', at)) {
        if (path[at] == '/') at++;
        if (path.compare(at, 2, "..") == 0 && (at + 2 == path.size() || path[at + 2] == '/' || path[at + 2] == end))
            return true;
    }
    return false;
}

Reading Fault(ToolDefinitionFault fault, int line) {
    Reading r;
    r.fault = fault;
    r.line = line;
    return r;
}

// The rules, read plainly.
Reading Model(const std::string &text) {
    if (text.rfind("\xef\xbb\xbf", 0) == 0) return Fault(kToolByteOrderMark, 1);
    Reading r;
    int line = 0, lastJavaArgs = 0, lastClassPath = 0;
    size_t start = 0;
    while (start < text.size()) {
        line++;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string lineText = text.substr(start, end - start);
        // A later line that begins with a byte-order mark begins with a word that is no key.
        if (lineText.rfind("\xef\xbb\xbf", 0) == 0) return Fault(kToolUnknownKey, line);
        if (lineText.find('\0') != std::string::npos) return Fault(kToolNulByte, line);
        std::vector<char> buffer(lineText.size() + 1);
        int errorLine = 0;
        int count = ParseArgumentText(lineText.data(), lineText.size(), buffer.data(), &errorLine);
        if (count == kArgumentTextOpenQuote) return Fault(kToolOpenQuote, line);
        Words words;
        for (const char *w = buffer.data(); static_cast<int>(words.size()) < count; w += strlen(w) + 1)
            words.push_back(w);
        start = end + 1;
        if (words.empty()) continue;
        const std::string &key = words[0];
        Words values(words.begin() + 1, words.end());
        int list = key == "JAVA_ARGS" ? 0 : key == "CLASSPATH" ? 1 : key == "LINKS" ? 2 : -1;
        if (key == "RELEASE") {
            if (values.size() != 1 || r.hasRelease) return Fault(kToolReleaseWords, line);
            r.hasRelease = true;
            r.release = values[0];
        } else if (key == "CLASS_DATA_ARCHIVE") {
            if (!values.empty()) return Fault(kToolArchiveWords, line);
            r.archive = true;
        } else if (key == "CLASS_DATA_ARCHIVES") {
            // One number from 1 to 99, written without a leading zero or sign.
            bool number = values.size() == 1 && !values[0].empty() && values[0].size() <= 2 && values[0][0] != '0' &&
                          values[0].find_first_not_of("0123456789") == std::string::npos;
            if (!number || r.kept != 0) return Fault(kToolArchivesWords, line);
            r.kept = std::stoi(values[0]);
        } else if (list < 0) {
            return Fault(kToolUnknownKey, line);
        }
        for (const std::string &value : list >= 0 ? values : Words{}) {
            if (list == 1 && (value.empty() || value[0] != '/' || ParentComponent(value, '\0')))
                return Fault(kToolLeavesInstallation, line);
            size_t equals = value.find('=');
            if (list == 2 && (equals == std::string::npos || value[0] == '/' || value[0] == '=' ||
                              value[equals + 1] != '/' || ParentComponent(value, '=')))
                return Fault(kToolLinkForm, line);
            r.lists[list].push_back(value);
        }
        if (list == 0) lastJavaArgs = line;
        if (list == 1) lastClassPath = line;
    }
    int lastLine = line > 0 ? line : 1;
    bool toolClass = false;
    for (const std::string &word : r.lists[0]) toolClass = toolClass || word.rfind("-J", 0) != 0;
    if (!toolClass) return Fault(kToolNoToolClass, lastJavaArgs > 0 ? lastJavaArgs : lastLine);
    if (r.lists[1].empty()) return Fault(kToolNoClassPath, lastClassPath > 0 ? lastClassPath : lastLine);
    r.taken = true;
    return r;
}

Words ListOf(const char *const *items, int count) {
    Words words;
    for (int i = 0; i < count; i++) words.push_back(items[i]);
    FUZZ_CHECK(items[count] == nullptr);
    return words;
}

Reading Parse(const std::string &text) {
    ToolDefinition definition;
    ToolDefinitionError error{};
    Reading r;
    r.taken = ParseToolDefinition(text.c_str(), text.size(), &definition, &error);
    if (!r.taken) {
        char *message = ToolDefinitionFaultText(error);
        FUZZ_CHECK(message[0] != '\0');
        STROV_MemFree(message);
        STROV_MemFree(definition.words);
        STROV_MemFree(definition.lists);
        return Fault(error.fault, error.line);
    }
    r.lists[0] = ListOf(definition.javaArgs, definition.javaArgCount);
    r.lists[1] = ListOf(definition.classPath, definition.classPathCount);
    r.lists[2] = ListOf(definition.links, definition.linkCount);
    r.hasRelease = definition.release != nullptr;
    if (r.hasRelease) r.release = definition.release;
    r.archive = definition.classDataArchive;
    r.kept = definition.archivesKept;
    STROV_MemFree(definition.words);
    STROV_MemFree(definition.lists);
    return r;
}

bool Same(const Reading &a, const Reading &b) {
    if (a.taken != b.taken) return false;
    if (!a.taken) return a.fault == b.fault && a.line == b.line;
    for (int i = 0; i < 3; i++)
        if (a.lists[i] != b.lists[i]) return false;
    return a.hasRelease == b.hasRelease && a.release == b.release && a.archive == b.archive && a.kept == b.kept;
}

// A line of the key and its words, each in double quotes with its backslashes and double quotes escaped.
std::string Line(const std::string &key, const Words &words) {
    std::string text = key;
    for (const std::string &word : words) {
        text += " \"";
        for (char c : word) {
            if (c == '\\' || c == '"') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    Reading parsed = Parse(text);
    FUZZ_CHECK(Same(parsed, Model(text)));
    if (!parsed.taken) return 0;
    // Written back, the definition reads the same; a word with a line end cannot be written on one line.
    for (const Words &list : parsed.lists)
        for (const std::string &word : list)
            if (word.find_first_of("\n\r") != std::string::npos) return 0;
    if (parsed.release.find_first_of("\n\r") != std::string::npos) return 0;
    std::string again = Line("JAVA_ARGS", parsed.lists[0]) + Line("CLASSPATH", parsed.lists[1]);
    if (!parsed.lists[2].empty()) again += Line("LINKS", parsed.lists[2]);
    if (parsed.hasRelease) again += Line("RELEASE", {parsed.release});
    if (parsed.archive) again += "CLASS_DATA_ARCHIVE\n";
    if (parsed.kept != 0) again += "CLASS_DATA_ARCHIVES " + std::to_string(parsed.kept) + "\n";
    FUZZ_CHECK(Same(Parse(again), parsed));
    return 0;
}
