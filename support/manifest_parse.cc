/*
 * Finds and parses a manifest's main section. manifest_main_end works over a buffer that grows
 * between calls, keeping in MainSectionScan the line it has reached so each call scans only new
 * bytes. manifest_parse_main walks the section's lines once, recording for each known attribute
 * the span of its last occurrence, and copies those spans out afterwards, joining continuation
 * lines into new texts that manifest_release frees.
 */
#include "manifest_parse.h"

#include <string.h>

static bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Returns where the content of the line starting at `start` ends, and stores where the next line starts.
static size_t line_end(const char *text, size_t length, size_t start, size_t *next) {
    size_t end = start;
    while (end < length && !is_line_end(text[end])) end++;
    if (end == length) {
        *next = length;
    } else {
        *next = end + (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n' ? 2 : 1);
    }
    return end;
}

bool manifest_main_end(MainSectionScan *scan, const char *text, size_t length, bool complete,
                       size_t *main_length) {
    size_t start = scan->line_start;
    // Resumes where the last call stopped: after "Main-Cl" has arrived and then "ass: X\n"
    // follows, the search restarts at 7.
    size_t end = scan->searched > start ? scan->searched : start;
    while (start < length) {
        while (end < length && !is_line_end(text[end])) end++;
        scan->searched = end;
        if (end == length) break;  // the line is still arriving
        // An empty line ends the section; its length excludes that line, so "A: 1\n\n" gives 5.
        if (end == start) {
            *main_length = start;
            return true;
        }
        // A CR at the very end may yet turn out to be the first half of CR LF.
        if (text[end] == '\r' && end + 1 == length && !complete) break;
        start = end + (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n' ? 2 : 1);
        end = start;
    }
    scan->line_start = start;
    // With complete set and no empty line found, the whole text is the main section.
    if (!complete) return false;
    *main_length = length;
    return true;
}

// Order must match field_names, which is indexed by these values.
enum Field {
    VERSION, MAIN_CLASS, ORVA_VERSION, RESTRICT_SEARCH, SPLASH_IMAGE,
    ADD_OPENS, ADD_EXPORTS, ENABLE_NATIVE_ACCESS, LAUNCHER_AGENT_CLASS,
    BOOT_CLASS_PATH, CAN_REDEFINE_CLASSES, CAN_RETRANSFORM_CLASSES, CAN_SET_NATIVE_METHOD_PREFIX, FIELD_COUNT
};

static const char *const field_names[FIELD_COUNT] = {
    "Manifest-Version", "Main-Class", "ORVA-Version", "ORVA-Restrict-Search", "SplashScreen-Image",
    "Add-Opens", "Add-Exports", "Enable-Native-Access", "Launcher-Agent-Class",
    "Boot-Class-Path", "Can-Redefine-Classes", "Can-Retransform-Classes", "Can-Set-Native-Method-Prefix",
};

static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths are compared first, so a mere prefix of a name never matches.
static bool equal_ignoring_case(const char *text, size_t length, const char *word) {
    if (strlen(word) != length) return false;
    for (size_t i = 0; i < length; i++) {
        if (ascii_lower(text[i]) != ascii_lower(word[i])) return false;
    }
    return true;
}

// Linear search over every known name; -1 for an unknown one.
static int find_field(const char *name, size_t length) {
    for (int field = 0; field < FIELD_COUNT; field++) {
        if (equal_ignoring_case(name, length, field_names[field])) return field;
    }
    return -1;
}

// A value in the text: from `start` on its first line to `end` on its last continuation line.
struct ValueSpan {
    // Offset of the value's first byte, past the colon and its optional space.
    size_t start;
    // Offset where the value ends on its last line, before its line end.
    size_t end;
    // False for an attribute not seen, so copy_value gives null, while "Name:" gives an empty
    // text.
    bool present;
};

// Writes the value with its continuation lines joined into `out` (when not null); returns its length.
static size_t join_value(const char *text, size_t length, ValueSpan span, char *out) {
    size_t count = 0;
    size_t at = span.start;
    // For "Main-Class: a\r\n b\n" with the span 12 to 17: copies "a", skips to 16, copies "b",
    // returns 2.
    for (;;) {
        size_t next;
        size_t end = line_end(text, length, at, &next);
        if (end > span.end) end = span.end;
        if (out != nullptr) memcpy(out + count, text + at, end - at);
        count += end - at;
        if (end == span.end) return count;
        at = next + 1;  // past the space that starts the continuation line
    }
}

// Two passes of join_value, the first counting and the second writing, so the block is exactly the
// joined length plus the terminator.
static char *copy_value(const char *text, size_t length, ValueSpan span) {
    if (!span.present) return nullptr;
    size_t count = join_value(text, length, span, nullptr);
    char *copy = static_cast<char *>(STROV_MemAlloc(count + 1));
    join_value(text, length, span, copy);
    copy[count] = '\0';
    return copy;
}

bool manifest_parse_main(const char *text, size_t length, ManifestFields *fields) {
    *fields = ManifestFields{};
    // All spans start not present.
    ValueSpan values[FIELD_COUNT] = {};
    bool in_attribute = false;
    int field = -1;  // the attribute that continuation lines extend; -1 for one that is ignored
    size_t start = 0;
    while (start < length) {
        size_t next;
        size_t end = line_end(text, length, start, &next);
        // Stops at the first empty line even when text runs on past it.
        if (end == start) break;  // the empty line that ends the main section
        if (text[start] == ' ') {
            if (!in_attribute) return false;
            // Only the end moves, so the value still starts on the attribute's first line;
            // continuations of ignored attributes are skipped.
            if (field >= 0) values[field].end = end;
        } else {
            const char *colon = static_cast<const char *>(memchr(text + start, ':', end - start));
            // Failing here returns before any copy is made, so no texts are left.
            if (colon == nullptr || colon == text + start) return false;
            size_t name_length = static_cast<size_t>(colon - (text + start));
            size_t value = start + name_length + 1;
            // Skips at most one space, so "Name:value" is accepted too.
            if (value < end && text[value] == ' ') value++;
            in_attribute = true;
            field = find_field(text + start, name_length);
            // A repeated attribute overwrites its span, so the last one counts.
            if (field >= 0) values[field] = ValueSpan{value, end, true};
        }
        start = next;
    }
    ManifestSummary &summary = fields->summary;
    summary.libraryText = copy_value(text, length, values[VERSION]);
    summary.mainClass = copy_value(text, length, values[MAIN_CLASS]);
    summary.orvaVersion = copy_value(text, length, values[ORVA_VERSION]);
    summary.splashImage = copy_value(text, length, values[SPLASH_IMAGE]);
    char *restrict_search = copy_value(text, length, values[RESTRICT_SEARCH]);
    if (restrict_search != nullptr) {
        // True only for "true" in any ASCII case; any other value leaves it false, and the
        // temporary copy is freed.
        summary.orvaRestrictSearch = equal_ignoring_case(restrict_search, strlen(restrict_search), "true");
        STROV_MemFree(restrict_search);
    }
    ManifestModuleAttributes &modules = fields->modules;
    modules.addOpens = copy_value(text, length, values[ADD_OPENS]);
    modules.addExports = copy_value(text, length, values[ADD_EXPORTS]);
    modules.enableNativeAccess = copy_value(text, length, values[ENABLE_NATIVE_ACCESS]);
    modules.launcherAgentClass = copy_value(text, length, values[LAUNCHER_AGENT_CLASS]);
    ManifestAgentAttributes &agent = fields->agent;
    agent.bootClassPath = copy_value(text, length, values[BOOT_CLASS_PATH]);
    agent.canRedefineClasses = copy_value(text, length, values[CAN_REDEFINE_CLASSES]);
    agent.canRetransformClasses = copy_value(text, length, values[CAN_RETRANSFORM_CLASSES]);
    agent.canSetNativeMethodPrefix = copy_value(text, length, values[CAN_SET_NATIVE_METHOD_PREFIX]);
    return true;
}

// Every text that manifest_parse_main can allocate is freed here.
void manifest_release(ManifestFields *fields) {
    STROV_MemFree(fields->summary.libraryText);
    STROV_MemFree(fields->summary.mainClass);
    STROV_MemFree(fields->summary.orvaVersion);
    STROV_MemFree(fields->summary.splashImage);
    STROV_MemFree(fields->modules.addOpens);
    STROV_MemFree(fields->modules.addExports);
    STROV_MemFree(fields->modules.enableNativeAccess);
    STROV_MemFree(fields->modules.launcherAgentClass);
    STROV_MemFree(fields->agent.bootClassPath);
    STROV_MemFree(fields->agent.canRedefineClasses);
    STROV_MemFree(fields->agent.canRetransformClasses);
    STROV_MemFree(fields->agent.canSetNativeMethodPrefix);
    *fields = ManifestFields{};
}
