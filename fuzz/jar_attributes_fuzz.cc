// An executable JAR's module attributes: the checks of a value against a plain reading of the same grammar, and
// the VM options a well-formed list becomes, one for each entry and holding nothing but the entry.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "jar_attributes.h"
#include "strov.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An identifier: a letter, '_', '$' or a byte beyond ASCII, then those or digits.
bool Identifier(const std::string &text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        auto c = static_cast<unsigned char>(text[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

bool Qualified(const std::string &text) {
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        if (!Identifier(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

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

bool ModulePackage(const std::string &entry) {
    size_t slash = entry.find('/');
    return slash != std::string::npos && Qualified(entry.substr(0, slash)) && Qualified(entry.substr(slash + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(strlen(text.c_str()));

    std::vector<std::string> entries = Words(text);
    std::string bad;
    for (const std::string &entry : entries)
        if (bad.empty() && !ModulePackage(entry)) bad = entry;
    AttributeCheck list = CheckModulePackages(text.c_str());
    FUZZ_CHECK(list.fine == bad.empty());
    if (!list.fine) FUZZ_CHECK(std::string(list.entry, list.entryLength) == bad);

    std::vector<std::string> words = Words(text);
    bool oneWord = words.size() == 1;
    FUZZ_CHECK(CheckNativeAccess(text.c_str()).fine == (oneWord && words[0] == "ALL-UNNAMED"));
    FUZZ_CHECK(CheckAgentClass(text.c_str()).fine == (oneWord && Qualified(words[0])));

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
