// The manifest's main section, read from a buffer: where it ends, found at once and over a text that arrives
// a few bytes at a time, and the attributes taken from it, both against a plain reading of the same rules.
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "manifest_parse.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The lines of text[0..length) as [start, end) pairs with the start of the next line; CR LF, LF and CR end
// a line, and a last line without an end counts too.
struct Line {
    size_t start, end, next;
};

std::vector<Line> Lines(const char *text, size_t length) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && !IsLineEnd(text[end])) end++;
        size_t next = end;
        if (end < length) next += text[end] == '\r' && end + 1 < length && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back(Line{start, end, next});
        start = next;
    }
    return lines;
}

// The main section runs up to its first empty line.
size_t ExpectedMainLength(const char *text, size_t length) {
    for (const Line &line : Lines(text, length))
        if (line.start == line.end) return line.start;
    return length;
}

// The value as the library hands it over: a C text, so it stops at a NUL byte.
std::string AsText(const std::string &value) { return value.substr(0, strlen(value.c_str())); }

struct Expected {
    bool parsed = false;
    bool present[5] = {};
    std::string values[5];
};

const char *const kNames[5] = {"manifest-version", "main-class", "orva-version", "orva-restrict-search",
                               "splashscreen-image"};

Expected ExpectedAttributes(const char *text, size_t length) {
    Expected result;
    int current = -2;  // -2: no attribute yet; -1: an attribute that is not kept
    for (const Line &line : Lines(text, length)) {
        std::string content(text + line.start, line.end - line.start);
        if (content.empty()) break;
        if (content[0] == ' ') {
            if (current == -2) return Expected{};
            if (current >= 0) result.values[current] += content.substr(1);
            continue;
        }
        size_t colon = content.find(':');
        if (colon == std::string::npos || colon == 0) return Expected{};
        std::string name = content.substr(0, colon);
        for (char &c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::string value = content.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        current = -1;
        for (int field = 0; field < 5; field++) {
            if (name == kNames[field]) {
                current = field;
                result.present[field] = true;
                result.values[field] = value;
            }
        }
    }
    result.parsed = true;
    return result;
}

void CheckValue(const char *value, bool present, const std::string &expected) {
    FUZZ_CHECK((value != nullptr) == present);
    if (value == nullptr) return;
    FUZZ_CHECK(strpbrk(value, "\r\n") == nullptr);
    FUZZ_CHECK(AsText(expected) == value);
}

// Finds the end of the main section giving the text `step` bytes more on each call.
size_t MainLengthInSteps(const char *text, size_t length, size_t step) {
    MainSectionScan scan = {};
    size_t main_length = SIZE_MAX;
    for (size_t available = 0;; available += step) {
        if (available > length) available = length;
        bool complete = available == length;
        if (manifest_main_end(&scan, text, available, complete, &main_length)) return main_length;
        FUZZ_CHECK(!complete);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);

    size_t main_length = MainLengthInSteps(text, size, size == 0 ? 1 : size);
    FUZZ_CHECK(main_length == ExpectedMainLength(text, size));
    for (size_t step : {1, 2, 3, 7, 64}) FUZZ_CHECK(MainLengthInSteps(text, size, step) == main_length);

    Expected expected = ExpectedAttributes(text, main_length);
    ManifestFields fields;
    bool parsed = manifest_parse_main(text, main_length, &fields);
    const ManifestSummary &summary = fields.summary;
    FUZZ_CHECK(parsed == expected.parsed);
    if (!parsed) {
        FUZZ_CHECK(summary.libraryText == nullptr && summary.mainClass == nullptr && summary.orvaVersion == nullptr &&
                   summary.splashImage == nullptr && summary.orvaRestrictSearch == 0);
        return 0;
    }
    CheckValue(summary.libraryText, expected.present[0], expected.values[0]);
    CheckValue(summary.mainClass, expected.present[1], expected.values[1]);
    CheckValue(summary.orvaVersion, expected.present[2], expected.values[2]);
    CheckValue(summary.splashImage, expected.present[4], expected.values[4]);
    std::string restrict_search = AsText(expected.values[3]);
    for (char &c : restrict_search)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FUZZ_CHECK(summary.orvaRestrictSearch == (expected.present[3] && restrict_search == "true" ? 1 : 0));

    manifest_release(&fields);
    FUZZ_CHECK(summary.libraryText == nullptr && summary.mainClass == nullptr && summary.orvaVersion == nullptr &&
               summary.splashImage == nullptr);
    return 0;
}
