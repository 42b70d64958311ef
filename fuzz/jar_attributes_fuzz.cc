// An executable JAR's module attributes: the checks of a value against a plain reading of the same grammar, and
// the VM options a well-formed list becomes, one for each entry and holding nothing but the entry; the launcher
// agent's "Can-..." values, and the paths of a Boot-Class-Path: absolute, without empty, "." or ".." segments, and
// for words of letters and digits alone, the JAR's directory and the word.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "jar_attributes.h"
#include "strov.h"

namespace {

// Only space and tab separate words, so a newline or other control byte stays inside a word and
// makes it fail the checks below.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An identifier: a letter, '_', '$' or a byte beyond ASCII, then those or digits.
bool Identifier(const std::string &text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        auto c = static_cast<unsigned char>(text[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
        bool digit = c >= '0' && c <= '9';
        // A digit is accepted only after the first byte, so "a1" passes and "1a" fails at index 0.
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// Every piece between dots must be an Identifier, and an empty piece is not one, so "a.b" passes
// while ".a", "a." and "a..b" fail.
bool Qualified(const std::string &text) {
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        if (!Identifier(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

// The appended blank flushes the last word, and runs of blanks yield no empty words: " a\t b "
// gives {"a", "b"}.
std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (!IsBlank(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Splits at ' ' alone, so a tab stays inside a piece; the loop runs while start <= size so the
// piece after the last space is kept, and empty pieces are skipped: "a  b " gives {"a", "b"}.
std::vector<std::string> SpaceSeparated(const std::string &text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        if (space > start) words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

bool Plain(const std::string &word) {
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Segments are read after the leading slash, so a trailing or doubled slash gives an empty
// segment: "/a/" and "//a" fail, "/a/b" passes.
bool WellFormedPath(const std::string &path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    if (path == "/") return true;
    for (const std::string &segment : [&] {
             std::vector<std::string> segments;
             size_t start = 1;
             for (;;) {
                 size_t slash = path.find('/', start);
                 segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
                 if (slash == std::string::npos) return segments;
                 start = slash + 1;
             }
         }())
        if (segment.empty() || segment == "." || segment == "..") return false;
    return true;
}

// The module part ends at the first slash and the rest must be qualified, so "m/p.q" passes but
// "m/p/q" fails because '/' is no identifier byte.
bool ModulePackage(const std::string &entry) {
    size_t slash = entry.find('/');
    return slash != std::string::npos && Qualified(entry.substr(0, slash)) && Qualified(entry.substr(slash + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    // Cuts at the first NUL so the string matches the C text that the library is given.
    text.resize(strlen(text.c_str()));

    std::vector<std::string> entries = Words(text);
    std::string bad;
    // Only the first failing entry is kept, since the library must report that one.
    for (const std::string &entry : entries)
        if (bad.empty() && !ModulePackage(entry)) bad = entry;
    AttributeCheck list = CheckModulePackages(text.c_str());
    FUZZ_CHECK(list.fine == bad.empty());
    // The reported entry is a span of the text, so it is compared through its length.
    if (!list.fine) FUZZ_CHECK(std::string(list.entry, list.entryLength) == bad);

    std::vector<std::string> words = Words(text);
    bool oneWord = words.size() == 1;
    FUZZ_CHECK(CheckNativeAccess(text.c_str()).fine == (oneWord && words[0] == "ALL-UNNAMED"));
    FUZZ_CHECK(CheckAgentClass(text.c_str()).fine == (oneWord && Qualified(words[0])));

    std::string lower = oneWord ? Lower(words[0]) : "";
    // The case is folded before comparing, so "TRUE" and "False" pass.
    FUZZ_CHECK(CheckAgentBoolean(text.c_str()).fine == (oneWord && (lower == "true" || lower == "false")));

    const char **paths = nullptr;
    // With the JAR at "/opt/app/agent.jar", a plain word "x" is expected to become "/opt/app/x".
    int count = BootClassPathEntries(text.c_str(), "/opt/app/agent.jar", &paths);
    std::vector<std::string> spaced = SpaceSeparated(text);
    FUZZ_CHECK(count >= 0 && static_cast<size_t>(count) <= spaced.size());
    bool allPlain = true;
    for (const std::string &word : spaced) allPlain = allPlain && Plain(word);
    // When every piece is plain, each one yields exactly one path, in the same order.
    if (allPlain) FUZZ_CHECK(static_cast<size_t>(count) == spaced.size());
    for (int i = 0; i < count; i++) {
        FUZZ_CHECK(WellFormedPath(paths[i]));
        if (allPlain) FUZZ_CHECK(paths[i] == "/opt/app/" + spaced[i]);
        // Each path and then the array itself are given back with STROV_MemFree.
        STROV_MemFree(const_cast<char *>(paths[i]));
    }
    STROV_MemFree(paths);

    // Only a well-formed list is planned, and each entry becomes one option: "m/p" gives
    // "--add-opens=m/p=ALL-UNNAMED".
    if (list.fine) {
        JarAttributes kept;
        kept.jar = "/app.jar";
        kept.addOpens = text.c_str();
        LaunchPlan plan;
        plan.jarfile = const_cast<char *>("/app.jar");
        plan.jarAttributes = kept;
        ReleaseGate known = KnownByRelease(25, false);
        PlanJarAttributes(&plan, known);
        FUZZ_CHECK(plan.numOptions == static_cast<int>(entries.size()));
        for (int i = 0; i < plan.numOptions; i++)
            FUZZ_CHECK(plan.options[i].optionString == "--add-opens=" + entries[i] + "=ALL-UNNAMED");
        // The launcher keeps its option texts until the process ends; here each run gives them back.
        for (int i = 0; i < plan.numOptions; i++) STROV_MemFree(plan.options[i].optionString);
        STROV_MemFree(plan.options);
    }
    return 0;
}
