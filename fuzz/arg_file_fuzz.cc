// Argument files: the input is the text of one. ParseArgumentText is checked against a plain reading of the
// rules (blanks and line ends, quotes, escapes, comment lines, the line an error names), and its words, written
// back in double quotes, must parse again to the same words. Then the words of the text are taken as a command
// line whose "@" arguments all name the text itself, and the command line's record is checked against the rule
// of which arguments stand before the main class.
#include <sanitizer/allocator_interface.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "argument_files.h"
#include "command_line.h"
#include "command_line_build.h"
#include "fuzz_support.h"
#include "strov.h"

namespace {

constexpr size_t kMaxCommandLine = 32;

struct Parsed {
    int result = 0;  // the number of words, or the error
    int line = 0;    // with an error
    std::vector<std::string> words;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEndChar(char c) { return c == '\n' || c == '\r'; }

// The line of position `at`: one more than the line ends before it, CR LF counting once.
int LineAt(const std::string &text, size_t at) {
    int line = 1;
    for (size_t i = 0; i < at; i++)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) line++;
    return line;
}

// The rules, read plainly: a UTF-8 byte-order mark in front is an error on line 1, a NUL byte anywhere is an
// error on its line; otherwise words are read one after another, each made of unquoted runs and quoted parts,
// with comment lines skipped between them.
Parsed Model(const std::string &text) {
    Parsed parsed;
    if (text.rfind("\xef\xbb\xbf", 0) == 0) {
        parsed.result = kArgumentTextByteOrderMark;
        parsed.line = 1;
        return parsed;
    }
    size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        parsed.result = kArgumentTextNulByte;
        parsed.line = LineAt(text, nul);
        return parsed;
    }
    size_t i = 0;
    bool lineStart = true;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            i++;
        } else if (IsLineEndChar(text[i])) {
            lineStart = true;
            i++;
        } else if (text[i] == '#' && lineStart) {
            while (i < text.size() && !IsLineEndChar(text[i])) i++;
        } else {
            lineStart = false;
            std::string word;
            while (i < text.size() && !IsBlank(text[i]) && !IsLineEndChar(text[i])) {
                size_t open = i;
                if (text[i] == '\'') {
                    size_t close = text.find('\'', i + 1);
                    if (close == std::string::npos) {
                        parsed.result = kArgumentTextOpenQuote;
                        parsed.line = LineAt(text, open);
                        return parsed;
                    }
                    word += text.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else if (text[i] == '"') {
                    for (i++;; i++) {
                        if (i < text.size() && text[i] == '\\') i++;
                        else if (i < text.size() && text[i] == '"') break;
                        if (i >= text.size()) {
                            parsed.result = kArgumentTextOpenQuote;
                            parsed.line = LineAt(text, open);
                            return parsed;
                        }
                        word += text[i];
                    }
                    i++;
                } else {
                    word += text[i++];
                }
            }
            parsed.words.push_back(word);
        }
    }
    parsed.result = static_cast<int>(parsed.words.size());
    return parsed;
}

Parsed Parse(const std::string &text) {
    // The output exactly as large as the contract says, on the heap, so that a write past it is caught.
    std::vector<char> words(text.size() + 1);
    Parsed parsed;
    parsed.result = ParseArgumentText(text.data(), text.size(), words.data(), &parsed.line);
    const char *word = words.data();
    for (int i = 0; i < parsed.result; i++, word += strlen(word) + 1) {
        FUZZ_CHECK(word < words.data() + words.size());
        parsed.words.push_back(word);
    }
    return parsed;
}

// The words written back: each in double quotes, with its backslashes and double quotes escaped.
std::string Quoted(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
        text += text.empty() ? "\"" : " \"";
        for (char c : word) {
            if (c == '\\' || c == '"') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Where a walk over a command line stands, by the option parser's rules, today's words included (the reading of
// argument files comes before the VM is known, and counts them all): the options with a value, the main module
// that ends the options ("-m app", "--module=app"), and "--disable-@files", after which nothing is read.
struct Place {
    bool valueNext = false;
    bool operandNext = false;
    bool operandSeen = false;
    void Advance(const std::string &arg) {
        static const std::set<std::string> kTakesValue = {
            "-cp", "-classpath", "--class-path", "--module-path", "-p", "--upgrade-module-path", "--add-modules",
            "--limit-modules", "--add-exports", "--add-opens", "--add-reads", "--patch-module",
            "--enable-native-access", "--source", "--describe-module", "-d"};
        if (operandNext) operandSeen = true;
        else if (valueNext) valueNext = false;
        else if (arg.empty() || arg[0] != '-') operandSeen = true;
        else if (kTakesValue.count(arg) != 0) valueNext = true;
        else if (arg == "-m" || arg == "--module") valueNext = operandNext = true;
        else if (arg.rfind("--module=", 0) == 0 || arg == "--disable-@files") operandSeen = true;
    }
};

// The general launcher: no compiled-in words.
const char *const kNone[] = {nullptr};
const LauncherDefinition kGeneralLauncher = {"4.2.0_03-b11", false, kNone, 0, kNone, 0, false};

// What the command line must become when every file it names holds `fileWords`.
std::vector<std::string> ExpectedExpansion(const std::vector<std::string> &typed,
                                           const std::vector<std::string> &fileWords) {
    std::vector<std::string> expanded = {typed[0]};
    Place place;
    for (size_t i = 1; i < typed.size(); i++) {
        const std::string &arg = typed[i];
        std::vector<std::string> args = {arg};
        if (!place.operandSeen && !place.valueNext && arg.size() > 1 && arg[0] == '@')
            args = arg[1] == '@' ? std::vector<std::string>{arg.substr(1)} : fileWords;
        for (const std::string &each : args) {
            expanded.push_back(each);
            place.Advance(each);
        }
    }
    return expanded;
}

void CheckExpansion(const std::vector<std::string> &words, const fuzz::MemoryFile &file) {
    // The command line: the first words of the text, every "@name" made to name the text itself.
    std::vector<std::string> typed = {"java"};
    for (size_t i = 0; i < words.size() && typed.size() < kMaxCommandLine; i++) {
        const std::string &word = words[i];
        // A first word that is a script's line of options ("--source 21 ...") is split before argument files are
        // read; the command-line target takes that apart.
        if (typed.size() == 1 && word.rfind("--source", 0) == 0) continue;
        bool namesFile = word.size() > 1 && word[0] == '@' && word[1] != '@';
        typed.push_back(namesFile ? std::string("@") + file.path() : word);
    }
    std::vector<char *> line;
    for (std::string &arg : typed) line.push_back(arg.data());
    line.push_back(nullptr);

    CommandLine record;
    HandOverFiles handOver;
    BuildCommandLine(kGeneralLauncher, static_cast<int>(typed.size()), line.data(), &record, &handOver);
    FUZZ_CHECK(handOver.count == 0);  // the text is a regular file, which a new image can read again

    std::vector<std::string> expected = ExpectedExpansion(typed, words);
    std::vector<std::string> got = {record.program};
    for (int i = 0; i < record.count; i++)
        if (Counts(record.words[i])) got.push_back(record.words[i].text);
    FUZZ_CHECK(got == expected);
    // A new image gets the words as typed, and reads the files again.
    char **again = ReexecArguments(record, 0);
    for (size_t i = 0; i < typed.size(); i++) FUZZ_CHECK(again[i] == line[i]);
    FUZZ_CHECK(again[typed.size()] == nullptr);
    STROV_MemFree(again);

    // Each file's words are one block, which its first word begins.
    for (int i = 1; i < record.count; i++) {
        const CommandWord &word = record.words[i];
        if (word.origin == kArgumentFileWord && record.words[i - 1].role == kRoleArgumentFile)
            STROV_MemFree(const_cast<char *>(word.text));
    }
    STROV_MemFree(record.words);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzz::MemoryFile file;
    const std::string text(reinterpret_cast<const char *>(data), size);
    Parsed parsed = Parse(text);
    Parsed expected = Model(text);
    FUZZ_CHECK(parsed.result == expected.result);
    if (parsed.result < 0) {
        FUZZ_CHECK(parsed.line == expected.line);
        return 0;
    }
    FUZZ_CHECK(parsed.words == expected.words);
    FUZZ_CHECK(Parse(Quoted(parsed.words)).words == parsed.words);

    file.Write(data, size);
    CheckExpansion(parsed.words, file);
    return 0;
}
