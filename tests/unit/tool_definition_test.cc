// A tool's definition file: the parser over buffers, what it takes and every fault with the line it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_definition.h"

namespace {

using Words = std::vector<std::string>;

Words ListOf(const char* const* items, int count) {
  Words words;
  for (int i = 0; i < count; i++) words.push_back(items[i]);
  // Each list the parser builds must end with a null entry just past its count. For a null array
  // the check compares null with null and passes, so an absent list with count 0 reads as empty.
  EXPECT_EQ(items == nullptr ? nullptr : items[count], nullptr) << "the list ends with a null entry";
  return words;
}

// One accepted file and the lists and values its parse must give. The trailing fields have
// defaults, so a case that sets no links, release or archive count can stop after its class path.
struct Taken {
  const char* name;
  std::string text;
  Words javaArgs;
  Words classPath;
  Words links = {};
  // Null means no RELEASE line was given; EXPECT_STREQ counts two null pointers as equal.
  const char* release = nullptr;
  bool archive = false;
  // Zero stands for a file without a CLASS_DATA_ARCHIVES line.
  int kept = 0;
};

// Accepted text shows several rules. A repeated JAVA_ARGS or CLASSPATH line appends to its list,
// and a key with no words adds nothing. Quotes group words with '\r\n' endings allowed: a"b c"d
// gives ab cd and "" gives an empty word. '#' starts a comment only as a line's first non-blank
// character. Dots that form no '..' segment stay in an entry.
TEST(ToolDefinition, TakesTheFunctionsKeysAsLines) {
  const std::string maven =
      "# lib/mvn.tool\n"
      "JAVA_ARGS -J-Dmaven.home=/usr/share/maven org.codehaus.plexus.classworlds.launcher.Launcher\n"
      "CLASSPATH /lib/maven/plexus-classworlds.jar\n";
  // ArchivesKept shows that CLASS_DATA_ARCHIVE, the flag, and CLASS_DATA_ARCHIVES 12, the count,
  // are separate keys that can be given together.
  const Taken cases[] = {
      {"ThreeLines", maven,
       {"-J-Dmaven.home=/usr/share/maven", "org.codehaus.plexus.classworlds.launcher.Launcher"},
       {"/lib/maven/plexus-classworlds.jar"}},
      {"RepeatedKeysContinueTheirLists",
       "JAVA_ARGS -J-Xmx1g\nCLASSPATH /a.jar\nJAVA_ARGS app.Main first\n\nCLASSPATH /lib/* /classes",
       {"-J-Xmx1g", "app.Main", "first"}, {"/a.jar", "/lib/*", "/classes"}},
      {"QuotedAsInArgumentFiles",
       "JAVA_ARGS \"-J-Dsite.name=build farm\" 'app.Main' a\"b c\"d \"\"\r\nCLASSPATH \"/my jars/x.jar\"\r\n",
       {"-J-Dsite.name=build farm", "app.Main", "ab cd", ""}, {"/my jars/x.jar"}},
      {"CommentsAndBlankLines", "  # a comment\n\t\nJAVA_ARGS app.Main # not a comment\n  #CLASSPATH /x\nCLASSPATH /y",
       {"app.Main", "#", "not", "a", "comment"}, {"/y"}},
      {"ReleaseArchiveAndLinks",
       "RELEASE 4.3.1_02-b05\nCLASS_DATA_ARCHIVE\nLINKS lib/maven/a.jar=/usr/share/java/a.jar\n"
       "LINKS lib/b.jar=/b.jar\nJAVA_ARGS app.Main\nCLASSPATH /lib/maven/a.jar",
       {"app.Main"}, {"/lib/maven/a.jar"}, {"lib/maven/a.jar=/usr/share/java/a.jar", "lib/b.jar=/b.jar"},
       "4.3.1_02-b05", true},
      {"ArchivesKept", "JAVA_ARGS a.B\nCLASSPATH /c\nCLASS_DATA_ARCHIVE\nCLASS_DATA_ARCHIVES 12", {"a.B"}, {"/c"}, {},
       nullptr, true, 12},
      {"DotsThatDoNotClimb", "JAVA_ARGS a.B\nCLASSPATH /lib/..x/y.. /.../a /lib/./b.jar",
       {"a.B"}, {"/lib/..x/y..", "/.../a", "/lib/./b.jar"}},
      {"KeyWithoutWords", "JAVA_ARGS\nJAVA_ARGS app.Main\nCLASSPATH\nCLASSPATH /c\nLINKS", {"app.Main"}, {"/c"}},
  };
  for (const Taken& c : cases) {
    // Names the failing case in each report, since all cases share one loop.
    SCOPED_TRACE(c.name);
    ToolDefinition definition;
    ToolDefinitionError error{};
    // ASSERT ends the test at the first rejected case, and the streamed line and message are only
    // built when it fails. The size is passed, so the text need not end in a NUL.
    ASSERT_TRUE(ParseToolDefinition(c.text.data(), c.text.size(), &definition, &error))
        << "line " << error.line << ": " << ToolDefinitionFaultText(error);
    EXPECT_EQ(ListOf(definition.javaArgs, definition.javaArgCount), c.javaArgs);
    EXPECT_EQ(ListOf(definition.classPath, definition.classPathCount), c.classPath);
    EXPECT_EQ(ListOf(definition.links, definition.linkCount), c.links);
    EXPECT_STREQ(definition.release, c.release);
    EXPECT_EQ(definition.classDataArchive, c.archive);
    EXPECT_EQ(definition.archivesKept, c.kept);
  }
}

// A rejected file, the 1-based line its error must name and the exact message.
struct Fault {
  const char* name;
  std::string text;
  int line;
  std::string message;
};

TEST(ToolDefinition, NamesTheLineOfEachFault) {
  const std::string good = "JAVA_ARGS app.Main\nCLASSPATH /a.jar\n";
  const Fault cases[] = {
      {"UnknownKey", "JAVA_ARGS app.Main\n# x\nCLASS_PATH /a.jar\n", 3,
       "unknown key \"CLASS_PATH\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, CLASS_DATA_ARCHIVE, CLASS_DATA_ARCHIVES or LINKS"},
      {"KeysAreCaseSensitive", "java_args app.Main", 1,
       "unknown key \"java_args\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, CLASS_DATA_ARCHIVE, CLASS_DATA_ARCHIVES or LINKS"},
      {"NoInstallIsTheBuildsAlone", good + "NO_INSTALL", 3,
       "unknown key \"NO_INSTALL\": a line begins with JAVA_ARGS, CLASSPATH, RELEASE, CLASS_DATA_ARCHIVE, CLASS_DATA_ARCHIVES or LINKS"},
      {"OnlyLauncherWords", "JAVA_ARGS -J-Xmx1g\nCLASSPATH /a.jar\nJAVA_ARGS -J-Dx=1\n", 3,
       "no tool class: JAVA_ARGS needs a word that does not begin with -J, the class whose main method runs"},
      {"NoJavaArgsAtAll", "CLASSPATH /a.jar\n\n", 2,
       "no tool class: JAVA_ARGS needs a word that does not begin with -J, the class whose main method runs"},
      {"EmptyFile", "", 1,
       "no tool class: JAVA_ARGS needs a word that does not begin with -J, the class whose main method runs"},
      {"NoClassPath", "JAVA_ARGS app.Main\nCLASSPATH\n# end", 2, "CLASSPATH needs at least one entry"},
      {"RelativeEntry", "JAVA_ARGS app.Main\nCLASSPATH /a.jar lib/b.jar", 2,
       "class-path entry \"lib/b.jar\" leaves the installation: an entry begins with '/', is appended to the "
       "installation directory and holds no '..'"},
      {"EntryClimbsOut", "CLASSPATH /lib/../../etc/x.jar\nJAVA_ARGS app.Main", 1,
       "class-path entry \"/lib/../../etc/x.jar\" leaves the installation: an entry begins with '/', is appended "
       "to the installation directory and holds no '..'"},
      {"EntryEndsInParent", "CLASSPATH /..", 1,
       "class-path entry \"/..\" leaves the installation: an entry begins with '/', is appended to the "
       "installation directory and holds no '..'"},
      {"ReleaseTwice", good + "RELEASE 1.0\nRELEASE 2.0", 4,
       "RELEASE takes one word, the release text, and is given once"},
      {"ReleaseOfTwoWords", good + "RELEASE 1.0 2.0", 3, "RELEASE takes one word, the release text, and is given once"},
      {"ArchiveWithWords", good + "CLASS_DATA_ARCHIVE yes", 3, "CLASS_DATA_ARCHIVE takes no words"},
      {"ArchivesKeptZero", good + "CLASS_DATA_ARCHIVES 0", 3, "CLASS_DATA_ARCHIVES takes one word, a number of archives from 1 to 99, and is given once"},
      {"ArchivesKeptTooMany", good + "CLASS_DATA_ARCHIVES 100", 3, "CLASS_DATA_ARCHIVES takes one word, a number of archives from 1 to 99, and is given once"},
      {"ArchivesKeptNotANumber", good + "CLASS_DATA_ARCHIVES 4x", 3, "CLASS_DATA_ARCHIVES takes one word, a number of archives from 1 to 99, and is given once"},
      {"ArchivesKeptTwice", good + "CLASS_DATA_ARCHIVES 2\nCLASS_DATA_ARCHIVES 3", 4, "CLASS_DATA_ARCHIVES takes one word, a number of archives from 1 to 99, and is given once"},
      {"LinkOutOfTheInstallation", good + "LINKS ../x.jar=/x.jar", 3,
       "link \"../x.jar=/x.jar\" is not <path inside the installation>=<absolute target>"},
      {"LinkWithRelativeTarget", good + "LINKS lib/x.jar=x.jar", 3,
       "link \"lib/x.jar=x.jar\" is not <path inside the installation>=<absolute target>"},
      {"OpenQuoteEndsWithItsLine", "JAVA_ARGS \"app.Main\nCLASSPATH /a.jar\"", 1, "a quote is not closed on its line"},
      {"NulByte", good + std::string("JAVA_ARGS a\0b", 13), 3, "the line holds a NUL byte"},
      {"ByteOrderMark", "\xef\xbb\xbf" + good, 1,
       "the file begins with a UTF-8 byte-order mark; write the file without one"},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDefinition definition;
    ToolDefinitionError error{};
    // The buffer is given with its size, so a NUL byte in the text reaches the parser.
    ASSERT_FALSE(ParseToolDefinition(c.text.data(), c.text.size(), &definition, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(ToolDefinitionFaultText(error), c.message);
  }
}

}  // namespace
