// The main section of a manifest, read from a buffer: line ends, continuations, names, values, and where
// the main section ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "manifest_parse.h"

namespace {

using Text = std::optional<std::string>;

// An empty optional means the field must be null; restrict_search defaults to 0, so cases that
// list only four values expect the flag unset.
struct Expected {
    Text version, main_class, orva_version, splash;
    int restrict_search = 0;
};

struct ParseCase {
    const char *what;
    std::string text;
    Expected expected;
};

// Both overloads render alike, so null shows as (null) and an empty text as "", keeping the two
// apart when compared.
std::string ToString(const char *text) { return text == nullptr ? "(null)" : "\"" + std::string(text) + "\""; }
std::string ToString(const Text &text) { return text ? "\"" + *text + "\"" : "(null)"; }

// Comparing rendered strings lets one expectation cover null, empty and filled values, and a
// failure shows which it was.
void ExpectSummary(const ManifestSummary &summary, const Expected &expected) {
    EXPECT_EQ(ToString(summary.libraryText), ToString(expected.version));
    EXPECT_EQ(ToString(summary.mainClass), ToString(expected.main_class));
    EXPECT_EQ(ToString(summary.orvaVersion), ToString(expected.orva_version));
    EXPECT_EQ(ToString(summary.splashImage), ToString(expected.splash));
    EXPECT_EQ(summary.orvaRestrictSearch, expected.restrict_search);
}

// Each text is parsed whole here, and the same cases are parsed again up to the end that
// manifest_main_end reports; {} as the expectation means all four texts null and the flag 0.
const ParseCase kParseCases[] = {
    {"all five attributes",
     "Manifest-Version: 1.0\nMain-Class: app.Main\nORVA-Version: 1.6+\nORVA-Restrict-Search: true\n"
     "SplashScreen-Image: img/splash.png\n\n",
     {"1.0", "app.Main", "1.6+", "img/splash.png", 1}},
    {"LF line ends", "Manifest-Version: 1.0\nMain-Class: a.B\n", {"1.0", "a.B", {}, {}}},
    {"CR LF line ends", "Manifest-Version: 1.0\r\nMain-Class: a.B\r\n\r\n", {"1.0", "a.B", {}, {}}},
    {"CR line ends", "Manifest-Version: 1.0\rMain-Class: a.B\r\r", {"1.0", "a.B", {}, {}}},
    {"mixed line ends", "Manifest-Version: 1.0\rMain-Class: a.B\r\nSplashScreen-Image: s\n", {"1.0", "a.B", {}, "s"}},
    {"no line end after the last line", "Main-Class: a.B", {{}, "a.B", {}, {}}},
    {"CR as the last byte", "Main-Class: a.B\r", {{}, "a.B", {}, {}}},
    {"missing attributes stay null", "Created-By: someone\n", {}},
    {"empty text", "", {}},

    {"continuation line", "Main-Class: com.exam\n ple.Main\n", {{}, "com.example.Main", {}, {}}},
    {"several continuation lines with CR LF", "Main-Class: a\r\n .b\r\n .c\r\nManifest-Version: 2\r\n",
     {"2", "a.b.c", {}, {}}},
    {"continuation keeps all but its first space", "Main-Class: a\n  b\n", {{}, "a b", {}, {}}},
    {"continuation of an empty first line", "Main-Class:\n app.Main\n", {{}, "app.Main", {}, {}}},
    {"continuation of an ignored attribute", "Class-Path: x.jar\n y.jar\nMain-Class: a.B\n", {{}, "a.B", {}, {}}},
    {"continuation with a CR line end", "Main-Class: a.\r B\r", {{}, "a.B", {}, {}}},

    {"lower-case names", "main-class: a.B\nmanifest-version: 1.0\n", {"1.0", "a.B", {}, {}}},
    {"upper-case names", "MAIN-CLASS: a.B\nSPLASHSCREEN-IMAGE: s.gif\n", {{}, "a.B", {}, "s.gif"}},
    {"mixed-case names", "mAiN-cLaSs: a.B\norva-version: 1.5*\n", {{}, "a.B", "1.5*", {}}},
    {"a space before the colon makes another name", "Main-Class : a.B\n", {}},
    {"a longer name is another name", "Main-Classes: a.B\n", {}},

    {"missing space after the colon", "Main-Class:a.B\n", {{}, "a.B", {}, {}}},
    {"second space belongs to the value", "Main-Class:  a.B\n", {{}, " a.B", {}, {}}},
    {"trailing spaces belong to the value", "Main-Class: a.B  \n", {{}, "a.B  ", {}, {}}},
    {"empty value", "Main-Class:\nSplashScreen-Image: \n", {{}, "", {}, ""}},
    {"colon inside the value", "SplashScreen-Image: jar:img/a.png\n", {{}, {}, {}, "jar:img/a.png"}},
    {"a repeated attribute: the last counts", "Main-Class: a.First\nMain-Class: a.Second\n",
     {{}, "a.Second", {}, {}}},
    {"repeated in another case", "Main-Class: a.First\nMAIN-CLASS: a.Second\n", {{}, "a.Second", {}, {}}},

    {"empty line ends the main section", "Manifest-Version: 1.0\n\nName: x/\nMain-Class: a.B\n", {"1.0", {}, {}, {}}},
    {"empty line with CR LF", "Manifest-Version: 1.0\r\n\r\nMain-Class: a.B\r\n", {"1.0", {}, {}, {}}},
    {"LF then CR is an empty line", "Manifest-Version: 1.0\n\rMain-Class: a.B\n", {"1.0", {}, {}, {}}},
    {"CR LF is one line end, not an empty line", "Manifest-Version: 1.0\r\nMain-Class: a.B\n", {"1.0", "a.B", {}, {}}},
    {"text starting with an empty line", "\nMain-Class: a.B\n", {}},
    {"malformed lines after the main section do not matter", "Main-Class: a.B\n\nno colon here\n",
     {{}, "a.B", {}, {}}},
};

// gtest prints a parameter through PrintTo, so a failing case is named by its description instead
// of by the raw bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *out) { *out << c.what; }

class ManifestParse : public testing::TestWithParam<ParseCase> {};

// ManifestFields starts zeroed, and manifest_release frees the texts the parse allocated in it.
TEST_P(ManifestParse, ReadsTheMainSection) {
    const ParseCase &c = GetParam();
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(c.text.data(), c.text.size(), &fields));
    ExpectSummary(fields.summary, c.expected);
    manifest_release(&fields);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestParse, testing::ValuesIn(kParseCases));

struct RestrictCase {
    const char *line;
    int expected;
};

// Only the exact value true in any case sets the flag: "tr\n ue" joins to "true" across a
// continuation, while a trailing space, a second leading space, or a longer or shorter word leaves
// 0.
const RestrictCase kRestrictCases[] = {
    {"ORVA-Restrict-Search: true", 1},    {"ORVA-Restrict-Search: TRUE", 1},  {"ORVA-Restrict-Search: True", 1},
    {"ORVA-Restrict-Search: tRuE", 1},    {"orva-restrict-search: true", 1},  {"ORVA-Restrict-Search:true", 1},
    {"ORVA-Restrict-Search: tr\n ue", 1}, {"ORVA-Restrict-Search: false", 0}, {"ORVA-Restrict-Search: yes", 0},
    {"ORVA-Restrict-Search: 1", 0},       {"ORVA-Restrict-Search: ", 0},      {"ORVA-Restrict-Search: true ", 0},
    {"ORVA-Restrict-Search:  true", 0},   {"ORVA-Restrict-Search: truely", 0}, {"ORVA-Restrict-Search: tru", 0},
};

void PrintTo(const RestrictCase &c, std::ostream *out) { *out << '"' << c.line << '"'; }

class RestrictSearch : public testing::TestWithParam<RestrictCase> {};

TEST_P(RestrictSearch, IsSetOnlyByTrueInAnyCase) {
    // A line end is added so each case is a complete line.
    std::string text = std::string(GetParam().line) + "\n";
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(text.data(), text.size(), &fields));
    EXPECT_EQ(fields.summary.orvaRestrictSearch, GetParam().expected) << GetParam().line;
    manifest_release(&fields);
}

INSTANTIATE_TEST_SUITE_P(Spellings, RestrictSearch, testing::ValuesIn(kRestrictCases));

// The last occurrence decides for the flag too: false after true resets it to 0.
TEST(ManifestParse, RepeatedFalseAfterTrueClearsRestrictSearch) {
    std::string text = "ORVA-Restrict-Search: true\nORVA-Restrict-Search: false\n";
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(text.data(), text.size(), &fields));
    EXPECT_EQ(fields.summary.orvaRestrictSearch, 0);
    manifest_release(&fields);
}

TEST(ManifestParse, RejectsLinesThatAreNoAttribute) {
    // In the first text Main-Class comes before the bad line, so the failure must not leave that
    // value behind in the record.
    const char *malformed[] = {
        "Main-Class: a.B\nno colon\n",   // a line without a colon
        ": value\n",                     // an empty name
        " continued\nMain-Class: a.B\n", // a continuation with nothing to continue
        "Main-Class: a.B\r\n:\r\n",
    };
    for (const char *text : malformed) {
        ManifestFields fields{};
        EXPECT_FALSE(manifest_parse_main(text, strlen(text), &fields)) << text;
        EXPECT_EQ(fields.summary.mainClass, nullptr) << "no texts are left behind";
        manifest_release(&fields);
    }
}

// The module attributes of an executable JAR, in any case and over continuation lines; "ignored" otherwise.
TEST(ManifestParse, ModuleAttributes) {
    // The continuation "  java.base/java.util" loses only its first space, giving one space
    // between the two parts; Add-Opens after the empty line belongs to another section and is not
    // read.
    std::string text =
        "Manifest-Version: 1.0\nadd-opens: java.base/java.lang\n  java.base/java.util\nADD-EXPORTS: m/p\n"
        "Enable-Native-Access: ALL-UNNAMED\nLauncher-Agent-Class: app.Agent\n\nAdd-Opens: m/q\n";
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(text.data(), text.size(), &fields));
    EXPECT_STREQ(fields.modules.addOpens, "java.base/java.lang java.base/java.util");
    EXPECT_STREQ(fields.modules.addExports, "m/p");
    EXPECT_STREQ(fields.modules.enableNativeAccess, "ALL-UNNAMED");
    EXPECT_STREQ(fields.modules.launcherAgentClass, "app.Agent");
    manifest_release(&fields);
    // Release sets the pointers back to null, so the same record takes the next parse without
    // being cleared.
    EXPECT_EQ(fields.modules.addOpens, nullptr);

    std::string none = "Manifest-Version: 1.0\nMain-Class: a.B\n";
    ASSERT_TRUE(manifest_parse_main(none.data(), none.size(), &fields));
    EXPECT_EQ(fields.modules.addOpens, nullptr);
    EXPECT_EQ(fields.modules.addExports, nullptr);
    EXPECT_EQ(fields.modules.enableNativeAccess, nullptr);
    EXPECT_EQ(fields.modules.launcherAgentClass, nullptr);
    manifest_release(&fields);
}

// The launcher agent's attributes, in any case and over continuation lines, in their own record.
TEST(ManifestParse, AgentAttributes) {
    // Values stay text as written, so "TRUE" keeps its upper case and none of the three is turned
    // into a flag.
    std::string text =
        "Launcher-Agent-Class: app.Agent\nboot-class-path: lib/a.jar\n  /opt/b.jar\nCAN-REDEFINE-CLASSES: true\n"
        "Can-Retransform-Classes: false\nCan-Set-Native-Method-Prefix: TRUE\n\nBoot-Class-Path: other.jar\n";
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(text.data(), text.size(), &fields));
    EXPECT_STREQ(fields.agent.bootClassPath, "lib/a.jar /opt/b.jar");
    EXPECT_STREQ(fields.agent.canRedefineClasses, "true");
    EXPECT_STREQ(fields.agent.canRetransformClasses, "false");
    EXPECT_STREQ(fields.agent.canSetNativeMethodPrefix, "TRUE");
    manifest_release(&fields);
    EXPECT_EQ(fields.agent.bootClassPath, nullptr);

    std::string none = "Manifest-Version: 1.0\nLauncher-Agent-Class: app.Agent\n";
    ASSERT_TRUE(manifest_parse_main(none.data(), none.size(), &fields));
    EXPECT_EQ(fields.agent.bootClassPath, nullptr);
    EXPECT_EQ(fields.agent.canRedefineClasses, nullptr);
    EXPECT_EQ(fields.agent.canRetransformClasses, nullptr);
    EXPECT_EQ(fields.agent.canSetNativeMethodPrefix, nullptr);
    manifest_release(&fields);
}

// Bytes above 0x7f are copied into the value as they are.
TEST(ManifestParse, ValuesMayHoldBytesBeyondAscii) {
    std::string text = "Main-Class: caf\xc3\xa9.Main\n";
    ManifestFields fields{};
    ASSERT_TRUE(manifest_parse_main(text.data(), text.size(), &fields));
    EXPECT_STREQ(fields.summary.mainClass, "caf\xc3\xa9.Main");
    manifest_release(&fields);
}

// Where the main section ends, found while the text arrives in pieces.

struct EndCase {
    std::string text;
    size_t main_length;   // the main section without the empty line
    bool found_early;     // the end is known before the whole text is there
};

// main_length keeps the line end of the last line but not the empty line: "A: b\n\nC: d\n" gives
// 5, the length of "A: b\n", and "A: b\r\n c\r\n\r\n" gives 10; a text that begins with an empty
// line has a main section of length 0.
const EndCase kEndCases[] = {
    {"A: b\n\nC: d\n", 5, true},
    {"A: b\r\n\r\nC: d\r\n", 6, true},
    {"A: b\r\rC: d\r", 5, true},
    {"A: b\n\rC: d\n", 5, true},
    {"A: b\r\nC: d\r\n", 12, false},  // no empty line: the main section is everything
    {"A: b\r\n c\r\n\r\n", 10, true},
    {"\nA: b\n", 0, true},
    {"\r\nA: b\n", 0, true},
    {"A: b", 4, false},
    {"A: b\r", 5, false},              // a CR at the end is a line end, but not an empty line
    {"", 0, false},
};

// Shows CR and LF as \r and \n so a traced text stays on one line.
std::string Show(const std::string &text) {
    std::string shown;
    for (char c : text) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return shown;
}

// Each text is fed as a growing prefix in every step size from 1 to its length, with the scan
// state carried between calls, so the result must not depend on where the pieces end.
TEST(ManifestMainEnd, FindsTheEmptyLineInEveryWayOfCuttingTheText) {
    for (const EndCase &c : kEndCases) {
        // The bound is at least 1 so the empty text still runs once, with no call inside the while
        // loop.
        for (size_t step = 1; step <= std::max<size_t>(c.text.size(), 1); step++) {
            MainSectionScan scan{};
            // 12345 marks a length the call never wrote.
            size_t main_length = 12345;
            size_t length = 0;
            bool found = false;
            while (!found && length < c.text.size()) {
                length = std::min(length + step, c.text.size());
                // false says more text may follow, so a text without an empty line is not ended by
                // these calls.
                found = manifest_main_end(&scan, c.text.data(), length, false, &main_length);
            }
            SCOPED_TRACE(Show(c.text) + " in steps of " + std::to_string(step));
            EXPECT_EQ(found, c.found_early);
            if (!found) {
                // When no end was found early, the final call with true must report one.
                EXPECT_TRUE(manifest_main_end(&scan, c.text.data(), c.text.size(), true, &main_length));
            }
            EXPECT_EQ(main_length, c.main_length);
        }
    }
}

TEST(ManifestMainEnd, WaitsWhenACarriageReturnEndsThePieceSoFar) {
    // "A: b\r" followed by "\n" is one line end; only a second line end would make an empty line.
    std::string text = "A: b\r\nC: d\n\n";
    MainSectionScan scan{};
    size_t main_length = 0;
    // Five bytes end in CR, which may be the first half of CR LF, so no end yet; six bytes end in
    // CR LF, which is one line end only.
    EXPECT_FALSE(manifest_main_end(&scan, text.data(), 5, false, &main_length));
    EXPECT_FALSE(manifest_main_end(&scan, text.data(), 6, false, &main_length));
    // The full text ends its main section after "C: d\n": 6 + 5 = 11 bytes.
    EXPECT_TRUE(manifest_main_end(&scan, text.data(), text.size(), false, &main_length));
    EXPECT_EQ(main_length, 11u);
}

TEST(ManifestMainEnd, AgreesWithTheParserOnEveryParseCase) {
    // Parsing only the main section that manifest_main_end reports gives what parsing the whole text gives.
    for (const ParseCase &c : kParseCases) {
        MainSectionScan scan{};
        size_t main_length = 0;
        // true because the whole text is present, so a text without an empty line ends its main
        // section at its full length.
        ASSERT_TRUE(manifest_main_end(&scan, c.text.data(), c.text.size(), true, &main_length));
        ManifestFields fields{};
        ASSERT_TRUE(manifest_parse_main(c.text.data(), main_length, &fields)) << c.what;
        SCOPED_TRACE(c.what);
        ExpectSummary(fields.summary, c.expected);
        manifest_release(&fields);
    }
}

}  // namespace
