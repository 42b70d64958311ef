// The splash screen: which calls reach the splash library for every way an image can be named, as the fake
// splash library records them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installation.h"
#include "png.h"
#include "zip_writer.h"

namespace fs = std::filesystem;

namespace {

using test_support::Installation;
using test_support::ProcessResult;

// Every splash run gives the fake VM this script, under which the tool class is found with a
// public main, so the run can end with status 0 and the splash calls are the only thing that
// varies.
const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";

// Formats zlib's CRC-32 of the bytes, started from 0, as eight zero-padded lowercase hex digits.
// The 16-byte buffer holds those digits and the terminator. The expected calls use it to match
// what the fake library records for an image it was handed in memory.
std::string Crc(const std::string& bytes) {
  char text[16];
  snprintf(text, sizeof text, "%08lx", crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  return text;
}

struct SplashCase {
  const char* name;
  std::vector<std::string> args;   // "@" stands for the JAR's path
  std::vector<std::string> env;    // as args
  std::string manifestImage;       // "" for no JAR
  std::vector<std::string> calls;  // what the splash library saw; "@" as above, "#" the image's size and CRC
  // When true, the fake splash library linked into the installation lacks the entry point for
  // loading an image from a file, so the "file" call must vanish from the record while the other
  // calls stay.
  bool withoutLoadFile = false;
};

void PrintTo(const SplashCase& c, std::ostream* os) { *os << c.name; }

class SplashCalls : public ::testing::TestWithParam<SplashCase> {};

// Links the fake splash library, builds one image and, if the case names a manifest image, a JAR
// holding it. It then runs the launcher and compares the record file, line by line, with the
// case's expected calls after placeholder substitution.
TEST_P(SplashCalls, ReachTheSplashLibraryInOrder) {
  const SplashCase& c = GetParam();
  Installation rt;
  rt.link("lib/amd64/libsplashscreen.so",
          c.withoutLoadFile ? test_support::FakeSplashWithoutLoadFile() : test_support::FakeSplash());
  // The same bytes go into the JAR and into the expected "#" text, so a "memory" call matches only
  // if the launcher passes the JAR entry's exact bytes.
  const std::string image = test_support::SolidPng(16, 8, 1, 2, 3);
  const std::string jar =
      c.manifestImage.empty() ? "" : test_support::SplashJar(rt.root() + "/app.jar", c.manifestImage, image);
  const std::string record = rt.root() + "/splash.record";
  // The case's own environment entries are appended after these two, so every run records to the
  // same file and uses the same script.
  std::vector<std::string> args, env = {kRunTool, "FAKE_SPLASH_RECORD=" + record};
  for (const std::string& arg : c.args) args.push_back(test_support::Substitute(arg, '@', jar));
  for (const std::string& entry : c.env) env.push_back(test_support::Substitute(entry, '@', jar));

  ProcessResult r = rt.run(args, env);
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  std::vector<std::string> calls;
  std::istringstream in(test_support::ReadFile(record));
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  std::vector<std::string> expected;
  for (const std::string& call : c.calls) {
    // "#" is replaced before "@". If the order were reversed, a "#" inside the JAR's path would be
    // replaced as well. For ImageInJar, "memory #" becomes "memory " followed by image.size(), "
    // crc=" and the eight-digit CRC.
    expected.push_back(test_support::Substitute(
        test_support::Substitute(call, '#', std::to_string(image.size()) + " crc=" + Crc(image)), '@', jar));
  }
  EXPECT_EQ(calls, expected);
  // Even when the run names or inherits a splash image, none of the hand-over variables may show
  // up in the environment the VM sees.
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

// A headless value of exactly "true" keeps the library from loading, and the last headless setting
// wins. A missing JAR entry still loads the library but skips init. An option's value after -cp is
// still scanned, while nothing after the main class operand is. An inherited image file is used
// only when the run names none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplashCalls,
    ::testing::Values(
        SplashCase{"NoImageNoLibrary", {"x"}, {}, "", {}},
        SplashCase{"ImageFile", {"-splash:s.png", "x"}, {}, "", {"loaded", "init", "file s.png", "names s.png (null)"}},
        SplashCase{"ImageInJar", {"-jar", "@"}, {}, "img/s.png",
                   {"loaded", "init", "memory #", "names img/s.png @"}},
        SplashCase{"EntryMissingFromJar", {"-jar", "@"}, {}, "img/none.png", {"loaded", "names img/none.png @"}},
        SplashCase{"CommandLineImageWinsOverTheManifest", {"-splash:a.png", "-jar", "@"}, {}, "img/s.png",
                   {"loaded", "init", "file a.png", "names a.png (null)"}},
        SplashCase{"Headless", {"-Djava.awt.headless=true", "-splash:s.png", "-jar", "@"}, {}, "img/s.png", {}},
        SplashCase{"HeadlessIsCaseSensitive", {"-Djava.awt.headless=TRUE", "-splash:s.png"}, {}, "",
                   {"loaded", "init", "file s.png", "names s.png (null)"}},
        SplashCase{"LaterHeadlessSettingWins", {"-Djava.awt.headless=true", "-Djava.awt.headless=false", "-splash:s.png"},
                   {}, "", {"loaded", "init", "file s.png", "names s.png (null)"}},
        SplashCase{"ClassPathValueIsLookedAtToo", {"-cp", "-splash:x.png", "Main"}, {}, "",
                   {"loaded", "init", "file x.png", "names x.png (null)"}},
        SplashCase{"EmptyImageName", {"-splash:"}, {}, "", {"loaded", "init", "file ", "names  (null)"}},
        SplashCase{"AfterTheOperandIsNotLookedAt", {"Main", "-splash:s.png"}, {}, "", {}},
        SplashCase{"WrittenForTheLauncherIsPassedOver", {"-J-splash:s.png"}, {}, "", {}},
        SplashCase{"InheritedImageFile", {}, {"_JAVA_VERSION_SET=", "_JAVA_SPLASH_FILE=in.png"}, "",
                   {"loaded", "init", "file in.png", "names in.png (null)"}},
        SplashCase{"InheritedJarWithoutEntryName", {}, {"_JAVA_VERSION_SET=", "_JAVA_SPLASH_JAR=@"}, "img/s.png",
                   {"loaded", "names (null) @"}},
        SplashCase{"InheritedImageFileWhenTheRunNamesNone", {"x"}, {"_JAVA_SPLASH_FILE=in.png"}, "",
                   {"loaded", "init", "file in.png", "names in.png (null)"}},
        SplashCase{"NamedImageWinsOverAnInheritedOne", {"-splash:s.png", "x"}, {"_JAVA_SPLASH_FILE=in.png"}, "",
                   {"loaded", "init", "file s.png", "names s.png (null)"}},
        SplashCase{"InheritedJarBesideANamedImageFile", {"-splash:s.png", "x"}, {"_JAVA_SPLASH_JAR=@"}, "img/s.png",
                   {"loaded", "names s.png @"}},
        SplashCase{"LibraryWithoutLoadFile", {"-splash:s.png"}, {}, "", {"loaded", "init", "names s.png (null)"}, true}),
    [](const ::testing::TestParamInfo<SplashCase>& param) { return std::string(param.param.name); });

// No splash library is linked here, yet the run still ends with status 0 and nothing on standard
// error. The record shows the VM receiving -splash:s.png and x as arguments after --pack.
TEST(Splash, MissingLibraryStartsSilently) {
  Installation rt;
  ProcessResult r = rt.run({"-splash:s.png", "x"}, {kRunTool});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-splash:s.png", "2]=x"}));
}

}  // namespace
