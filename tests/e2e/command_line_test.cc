// What a user sees of the command line: the usage text, the help files, the translated options and their order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"

namespace {

using test_support::Installation;
using test_support::ProcessResult;

// Tests of the command line as a user meets it, each against a fresh Installation whose launcher
// is run through rt.run and whose fake VM records the options and arguments it receives, read back
// with rt.recorded or rt.record. Help and error paths check exact output and an empty record,
// since they end before a VM exists. Option tests check how each -J option is translated and that
// words without -J reach the tool after "--pack". Runs that must reach the tool pass kRunTool in
// the environment, naming the tool class to the fake VM.
const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";

// Compared byte for byte, so the tabs after -client, -server and -turbo and the line of trailing
// spaces must stay exactly as written.
const std::string kUsage =
    "Usage: java [-options] class [args...]\n"
    "           (to execute a class)\n"
    "   or  java [-options] -jar jarfile [args...]\n"
    "           (to execute a jar file)\n"
    "\n"
    "where options include:\n"
    "    -d32          use a 32-bit data model if available\n"
    "\n"
    "    -d64          use a 64-bit data model if available\n"
    "    -client\t  to select the \"client\" VM\n"
    "    -server\t  to select the \"server\" VM\n"
    "    -turbo\t  is a synonym for the \"client\" VM  [deprecated]\n"
    "                  The default VM is client.\n"
    "                  \n"
    "    -cp <class search path of directories and zip/jar files>\n"
    "    -classpath <class search path of directories and zip/jar files>\n"
    "                  A : separated list of directories, JAR archives,\n"
    "                  and ZIP archives to search for class files.\n"
    "    -D<name>=<value>\n"
    "                  set a system property\n"
    "    -verbose[:class|gc|jni]\n"
    "                  enable verbose output\n"
    "    -version      print product version and exit\n"
    "    -version:<value>\n"
    "                  require the specified version to run\n"
    "    -showversion  print product version and continue\n"
    "    -orva-restrict-search | -orva-no-restrict-search\n"
    "                  include/exclude user private ORVAs in the version search\n"
    "    -? -help      print this help message\n"
    "    -X            print help on non-standard options\n"
    "    -ea[:<packagename>...|:<classname>]\n"
    "    -enableassertions[:<packagename>...|:<classname>]\n"
    "                  enable assertions\n"
    "    -da[:<packagename>...|:<classname>]\n"
    "    -disableassertions[:<packagename>...|:<classname>]\n"
    "                  disable assertions\n"
    "    -esa | -enablesystemassertions\n"
    "                  enable system assertions\n"
    "    -dsa | -disablesystemassertions\n"
    "                  disable system assertions\n"
    "    -agentlib:<libname>[=<options>]\n"
    "                  load native agent library <libname>, e.g. -agentlib:tallix\n"
    "                    see also, -agentlib:jdwp=help and -agentlib:tallix=help\n"
    "    -agentpath:<pathname>[=<options>]\n"
    "                  load native agent library by full pathname\n"
    "    -javaagent:<jarpath>[=<options>]\n"
    "                  load Java programming language agent, see java.lang.instrument\n"
    "    -splash:<imagepath>\n"
    "                  show splash screen with specified image\n";

TEST(Help, UsageTextIsExact) {
  Installation rt;
  // The usage names -client and -server, calls -turbo a synonym, and does not mention -classic,
  // which this file marks WARN.
  rt.write_jvm_cfg("-client KNOWN\n-server KNOWN\n-turbo ALIASED_TO -client\n-classic WARN\n");
  // Links the fake VM in as the client library beside lib/amd64.
  rt.link("lib/amd64/client/libjvm.so", test_support::FakeJvm());
  // Each of the three help spellings, given through -J, must print the same text.
  for (const std::string help : {"-J-help", "-J-h", "-J-?"}) {
    ProcessResult r = rt.run({help});
    EXPECT_EQ(r.status(), 0) << r.describe();
    EXPECT_EQ(r.out, kUsage) << help;
    EXPECT_EQ(r.err, "");
    // Help is printed before any VM is created, so nothing is recorded.
    EXPECT_TRUE(rt.record().empty()) << "no VM is created for help";
  }
}

TEST(Help, NothingToRunCreatesTheVmThenPrintsTheUsage) {
  Installation rt;
  // "-cp" takes the tool class as its value, "--pack" becomes a VM option, and nothing is left to run.
  ProcessResult r = rt.run({"-J-cp"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out.rfind("Usage: java [-options] class [args...]\n", 0), 0u) << r.describe();
  std::vector<std::string> options = rt.recorded("option ");
  // The tool class, in dotted form, became the class path value instead of a class to run.
  EXPECT_NE(std::find(options.begin(), options.end(), "-Djava.class.path=com.zarn.java.util.jar.pack.Driver"),
            options.end());
  EXPECT_NE(std::find(options.begin(), options.end(), "--pack"), options.end());
}

TEST(Help, XCopiesTheHelpFileBesideTheVmLibrary) {
  Installation rt;
  std::string help = "    -Xint    interpreted only\n";
  while (help.size() < 300) help += "    -Xfoo" + std::to_string(help.size()) + " \xe2\x82\xac something\n";
  rt.write("lib/amd64/server/Xusage.txt", help);
  // The word after -J-X does not change what is printed.
  ProcessResult r = rt.run({"-J-X", "ignored"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out, help);

  // Without the file the run exits with 1, and the error names the full path beside the server
  // library.
  rt.remove("lib/amd64/server/Xusage.txt");
  r = rt.run({"-J-X"});
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "Can't open " + rt.home() + "/lib/amd64/server/Xusage.txt\n");
  EXPECT_EQ(r.out, "");
}

TEST(Options, ReachTheVmTranslatedInCommandLineOrder) {
  Installation rt;
  ProcessResult r = rt.run({"in", "-J-verbosegc", "-J-ms", "-J-mx1g", "-J-ss512k", "-J-oss1m", "-J-prof",
                            "-J-prof:run.out", "-J-t", "-J-tm", "-J-debug", "-J-noclassgc", "-J-Xfuture", "-J-verify",
                            "-J-verifyremote", "-J-noverify", "-J-checksource", "-J-cs", "-J-noasyncgc",
                            "-J-version:4.2", "-J-orva-restrict-search", "-J-no-orva-restrict-search",
                            "-J-orva-no-restrict-search", "-J-splash:s.png", "-J-d64", "-J-J-x", "-J-Xint",
                            "-J-XXsuppressExitMessage", "out"},
                           {kRunTool});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err,
            "Warning: -checksource option is no longer supported.\n"
            "Warning: -cs option is no longer supported.\n"
            "Warning: -noasyncgc option is no longer supported.\n");
  std::vector<std::string> options = rt.recorded("option ");
  ASSERT_GE(options.size(), 3u);
  // Skips two leading and three trailing options, keeping only the span this test compares.
  std::vector<std::string> fromCommandLine(options.begin() + 2, options.end() - 3);
  // Examples from this span: -J-ms alone becomes -Xms; -J-prof without a file gets file=java.prof;
  // -J-Xfuture and -J-verify both become -Xverify:all; -J-J-x is passed on as -J-x. The three
  // unsupported options are warned about and dropped. -version:4.2, the orva flags, -splash, -d64
  // and -XXsuppressExitMessage do not appear in the span.
  EXPECT_EQ(fromCommandLine,
            (std::vector<std::string>{"-Xms64m", "-verbose:gc", "-Xms", "-Xmx1g", "-Xss512k", "-Xoss1m",
                                      "-Xruntallix:cpu=old,file=java.prof", "-Xruntallix:cpu=old,file=run.out",
                                      "-Xt", "-Xtm", "-Xdebug", "-Xnoclassgc", "-Xverify:all", "-Xverify:all",
                                      "-Xverify:remote", "-Xverify:none", "-J-x", "-Xint"}));
  // Words without -J reach the tool after "--pack", in their order, whatever options stood between
  // them.
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=in", "2]=out"}));
}

TEST(Options, VersionEndsTheOptionsAndOnlyThatSpellingPrintsIt) {
  Installation rt;
  // -J-version ends option handling: -Xms1g after it is never passed, while -versionx is passed as
  // an ordinary option.
  ProcessResult r = rt.run({"-J-Xmx1g", "-J-versionx", "-J-version", "-J-Xms1g"}, {kRunTool});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "fake VM version 1.0\n");
  std::vector<std::string> options = rt.recorded("option ");
  EXPECT_NE(std::find(options.begin(), options.end(), "-Xmx1g"), options.end());
  EXPECT_NE(std::find(options.begin(), options.end(), "-versionx"), options.end());
  EXPECT_EQ(std::find(options.begin(), options.end(), "-Xms1g"), options.end());
  // No class was named, so no command property is set, yet the launcher property is set exactly
  // once.
  EXPECT_TRUE(rt.recorded("option -Dzarn.java.command=").empty()) << "no class was named";
  EXPECT_EQ(rt.recorded("option -Dzarn.java.launcher=").size(), 1u);
}

TEST(Options, VersionWithoutJGoesToTheTool) {
  Installation rt;
  // Without -J, -version is only an argument of the tool and prints nothing.
  ProcessResult r = rt.run({"-version"}, {kRunTool});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-version"}));
}

TEST(Options, BareJIsRefusedWhereverItStands) {
  Installation rt;
  // A bare -J is refused even between ordinary words, and no VM is created.
  ProcessResult r = rt.run({"a", "-J", "b"});
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "Error: the -J option should not be followed by a space.\n");
  EXPECT_TRUE(rt.record().empty());
}

}  // namespace
