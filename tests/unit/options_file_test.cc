// The options file's text: which lines become options and which are refused, and why.
#include "options_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_test_support.h"
#include "vm_flavour.h"

namespace {

// One case: the file's text, what AddOptionsText returns, and the option lines kept when it
// succeeds; for a refusal, also the fault, the 1-based line number and the line as reported.
struct Lines {
  const char* name;
  std::string text;
  int count;                      // -1: refused
  std::vector<std::string> options;
  OptionsLineFault fault;         // when refused
  int line;
  std::string refused;            // the refused line as the message shows it
};

// Lets gtest name a failing case by its name instead of dumping its fields.
void PrintTo(const Lines& c, std::ostream* os) { *os << c.name; }

class OptionsText : public ::testing::TestWithParam<Lines> {};

TEST_P(OptionsText, TakesOptionLinesAndRefusesTheFirstItCannotTake) {
  const Lines& c = GetParam();
  // A copy gives the text a writable buffer; the length passed below is the original one, without
  // the appended NUL.
  std::string text = c.text;
  text.push_back('\0');  // the room for a NUL after the last byte
  // -server and -client come from this table, so the Flavour and FlavourAlias cases are refused as
  // words read before the file.
  KnownVMTable vms = test::Table({"-server KNOWN", "-client ALIASED_TO -server"});
  // Main stays the last counted word after the options are inserted, which is why it is appended
  // to the expected list.
  test::Record record({"Main"});
  OptionsLineError error = {};
  // The result is the number of option lines taken, or -1 with the error filled in for the first
  // line refused.
  int count = AddOptionsText(&record.line, 0, text.data(), c.text.size(), FlavourWordsOf(vms), &error);
  ASSERT_EQ(count, c.count);
  // When the text is taken, only the words are checked; the error is not looked at.
  if (count >= 0) {
    std::vector<std::string> options = c.options;
    options.push_back("Main");
    EXPECT_EQ(record.Texts(), options);
    return;
  }
  // A refusal is checked by its fault, its line number and the line's text as the message shows
  // it.
  EXPECT_EQ(error.fault, c.fault);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(std::string(error.text), c.refused);
}

const OptionsLineFault kNone = kLineHoldsNul;  // unused where the text is taken

// The lambda names each case after its name field, so the names must be unique and valid
// identifiers. A byte order mark is refused only at the very start of the text, even before a
// comment. In NulByte the explicit length keeps the NUL, and the refused text stops at it.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsText,
    ::testing::Values(
        Lines{"Empty", "", 0, {}, kNone, 0, ""},
        Lines{"CommentsAndBlanks", "# c\n\n  \t\n#-Xmx1g\n", 0, {}, kNone, 0, ""},
        Lines{"WholeLineIsTheOption", "-Dsite.name=build farm\n-Xmx1g", 2, {"-Dsite.name=build farm", "-Xmx1g"},
              kNone, 0, ""},
        Lines{"LaunchersOwnAndVmOptionsAreTaken",
              "-XXclassDataArchive\n-showversion\n-Djava.awt.headless=true\n-d64x\n-J-server\n", 5,
              {"-XXclassDataArchive", "-showversion", "-Djava.awt.headless=true", "-d64x", "-J-server"}, kNone, 0,
              ""},
        Lines{"NotAnOption", "-Xmx1g\nMain\n", -1, {}, kLineNotAnOption, 2, "Main"},
        Lines{"BlankInFront", " -Xmx1g\n", -1, {}, kLineNotAnOption, 1, " -Xmx1g"},
        Lines{"CarriageReturn", "-Xmx1g\r\n", -1, {}, kLineEndsInReturn, 1, "-Xmx1g\r"},
        Lines{"NulByte", std::string("# ok\n-X\0y\n", 10), -1, {}, kLineHoldsNul, 2, "-X"},
        Lines{"VersionRequirement", "-version:4.2+\n", -1, {}, kLineReadBeforeFile, 1, "-version:4.2+"},
        Lines{"RestrictSearch", "-orva-restrict-search\n", -1, {}, kLineReadBeforeFile, 1, "-orva-restrict-search"},
        Lines{"LiftSearch", "-no-orva-restrict-search\n", -1, {}, kLineReadBeforeFile, 1,
              "-no-orva-restrict-search"},
        Lines{"LiftSearchAsTheUsageSpellsIt", "-orva-no-restrict-search\n", -1, {}, kLineReadBeforeFile, 1,
              "-orva-no-restrict-search"},
        Lines{"Splash", "-splash:s.png\n", -1, {}, kLineReadBeforeFile, 1, "-splash:s.png"},
        Lines{"Flavour", "-server\n", -1, {}, kLineReadBeforeFile, 1, "-server"},
        Lines{"FlavourAlias", "-client\n", -1, {}, kLineReadBeforeFile, 1, "-client"},
        Lines{"AlternateVm", "-XXaltjvm=/vm\n", -1, {}, kLineReadBeforeFile, 1, "-XXaltjvm=/vm"},
        Lines{"DataModel32", "-d32\n", -1, {}, kLineReadBeforeFile, 1, "-d32"},
        Lines{"DataModel64", "-d64\n", -1, {}, kLineReadBeforeFile, 1, "-d64"},
        Lines{"ClassPath", "-cp\n/x.jar\n", -1, {}, kLineTakesValue, 1, "-cp"},
        Lines{"Classpath", "-Xmx1g\n-classpath\n", -1, {}, kLineTakesValue, 2, "-classpath"},
        Lines{"Jar", "-jar\n", -1, {}, kLineNamesJar, 1, "-jar"},
        // Today's long words with their value joined by '=' are one argument; the blank forms are not.
        Lines{"JoinedValuesAreTaken",
              "--add-opens=java.base/java.lang=ALL-UNNAMED\n--add-modules=java.sql\n--module-path=/m\n"
              "--class-path=/c\n--enable-native-access=ALL-UNNAMED\n--limit-modules=java.base\n",
              6,
              {"--add-opens=java.base/java.lang=ALL-UNNAMED", "--add-modules=java.sql", "--module-path=/m",
               "--class-path=/c", "--enable-native-access=ALL-UNNAMED", "--limit-modules=java.base"},
              kNone, 0, ""},
        Lines{"ModulePathWithABlank", "--module-path\n/m\n", -1, {}, kLineTakesValue, 1, "--module-path"},
        Lines{"JoinedMainModule", "--module=app\n", -1, {}, kLineNamesWhatRuns, 1, "--module=app"},
        Lines{"JoinedSourceRelease", "--source=21\n", -1, {}, kLineNamesWhatRuns, 1, "--source=21"},
        // The first line the file may not hold is refused, whatever is wrong with it.
        Lines{"OptionBeforeALineThatIsNone", "-Xmx1g\n-jar\nMain\n", -1, {}, kLineNamesJar, 2, "-jar"},
        Lines{"ByteOrderMark", "\xef\xbb\xbf-Xmx1g\n", -1, {}, kLineByteOrderMark, 1, "\xef\xbb\xbf-Xmx1g"},
        Lines{"ByteOrderMarkBeforeAComment", "\xef\xbb\xbf# site options\n", -1, {}, kLineByteOrderMark, 1,
              "\xef\xbb\xbf# site options"},
        Lines{"ByteOrderMarkOnlyInFront", "-Xmx1g\n-D\xef\xbb\xbf=1\n", 2, {"-Xmx1g", "-D\xef\xbb\xbf=1"}, kNone, 0,
              ""}),
    [](const ::testing::TestParamInfo<Lines>& param) { return std::string(param.param.name); });

}  // namespace
