// Hostile input end to end: damaged and bomb-like JARs, absurd jvm.cfg files, huge and odd command lines and
// paths. Each ends with its message and status, or a clean refusal; never a crash, a hang or a cut value.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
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
using strov_test::ZipWriter;

const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";

// Standard error without the lines the sanitizers' run-time adds in a sanitized build ("==pid==...").
std::string OwnMessages(const std::string& err) {
  std::istringstream in(err);
  std::string own;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("==", 0) != 0) own += line + "\n";
  return own;
}

bool EndedCleanly(const ProcessResult& r) { return r.started() && !r.timed_out && r.status() >= 0; }

std::string ValidJar() {
  ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: app.Main\n\n");
  jar.add("app/Main.class", std::string(3000, 'c'));
  jar.finish();
  return jar.bytes();
}

// Little-endian 32-bit value written into `bytes` at `at`.
void Put32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

struct DamagedJar {
  const char* name;
  std::string (*make)();
};

void PrintTo(const DamagedJar& d, std::ostream* os) { *os << d.name; }

class DamagedJarFile : public ::testing::TestWithParam<DamagedJar> {};

TEST_P(DamagedJarFile, IsRefusedAsCorrupt) {
  Installation rt;
  const std::string jar = rt.root() + "/bad.jar";
  rt.write("../bad.jar", GetParam().make());
  test_support::ProcessSpec spec;
  spec.argv = {rt.launcher(), "-jar", jar};
  spec.env = rt.environment({kRunTool});
  spec.timeout_seconds = 30;
  ProcessResult r = rt.run_spec(spec);
  EXPECT_TRUE(EndedCleanly(r)) << r.describe();
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_EQ(r.err, "Invalid or corrupt jarfile " + jar + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, DamagedJarFile,
    ::testing::Values(
        DamagedJar{"Empty", [] { return std::string(); }},
        DamagedJar{"NoArchive", [] { return std::string(5000, 'x'); }},
        DamagedJar{"TruncatedInTheMiddle", [] { std::string b = ValidJar(); return b.substr(0, b.size() / 2); }},
        DamagedJar{"TruncatedBeforeTheEndRecord", [] { std::string b = ValidJar(); return b.substr(0, b.size() - 5); }},
        DamagedJar{"DirectoryBeyondTheFile",
                   [] {
                     std::string b = ValidJar();
                     Put32(&b, b.size() - 22 + 16, 0x7ffffff0);
                     return b;
                   }},
        DamagedJar{"DirectoryIsTheEndRecordItself",
                   [] {
                     std::string b = ValidJar();
                     Put32(&b, b.size() - 22 + 16, static_cast<uint32_t>(b.size() - 22));
                     return b;
                   }},
        DamagedJar{"DirectorySizeOverlapsTheEndRecord",
                   [] {
                     std::string b = ValidJar();
                     Put32(&b, b.size() - 22 + 12, 0x10000);
                     return b;
                   }},
        DamagedJar{"LocalHeaderOutsideTheFile",
                   [] {
                     ZipWriter jar;
                     jar.add("META-INF/MANIFEST.MF", "Main-Class: a\n");
                     jar.finish();
                     std::string b = jar.bytes();
                     Put32(&b, jar.layout().central[0] + 42, 0x7fff0000);
                     return b;
                   }},
        DamagedJar{"ManifestSizeLies",
                   [] {
                     ZipWriter jar;
                     jar.add("META-INF/MANIFEST.MF", "Main-Class: a\n", strov_test::Stored().declaring_size(4));
                     jar.finish();
                     return jar.bytes();
                   }},
        DamagedJar{"ManifestBomb",
                   [] {
                     // A main section of 50 MB of one attribute line inflates from a few kilobytes.
                     ZipWriter jar;
                     jar.add("META-INF/MANIFEST.MF", "Main-Class: " + std::string(50 << 20, 'a') + "\n");
                     jar.finish();
                     return jar.bytes();
                   }},
        DamagedJar{"ManifestCrcWrong",
                   [] {
                     ZipWriter jar;
                     jar.add("META-INF/MANIFEST.MF", "Main-Class: a\n", strov_test::Deflated().declaring_crc(1));
                     jar.finish();
                     return jar.bytes();
                   }}),
    [](const ::testing::TestParamInfo<DamagedJar>& param) { return std::string(param.param.name); });

TEST(HostileJar, DirectoryOrPipeInPlaceOfAJarIsRefusedWithoutWaiting) {
  Installation rt;
  fs::create_directories(rt.root() + "/dir.jar");
  ASSERT_EQ(mkfifo((rt.root() + "/pipe.jar").c_str(), 0600), 0);
  for (const std::string name : {"dir.jar", "pipe.jar"}) {
    test_support::ProcessSpec spec;
    spec.argv = {rt.launcher(), "-jar", rt.root() + "/" + name};
    spec.env = rt.environment({kRunTool});
    spec.timeout_seconds = 30;
    ProcessResult r = rt.run_spec(spec);
    EXPECT_TRUE(EndedCleanly(r)) << r.describe();
    EXPECT_EQ(r.status(), 1) << r.describe();
    EXPECT_EQ(r.err, "Invalid or corrupt jarfile " + rt.root() + "/" + name + "\n");
  }
}

TEST(HostileJar, SplashImageThatIsABombShowsNothingAndTheRunGoesOn) {
  Installation rt;
  rt.link("lib/amd64/libsplashscreen.so", test_support::FakeSplash());
  ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "SplashScreen-Image: bomb.png\n");
  // Declares a small size but inflates to far more: the extraction must stop, not follow the data.
  jar.add("bomb.png", std::string(64 << 20, '\0'), strov_test::Deflated().declaring_size(1000));
  jar.finish();
  jar.write_to(rt.root() + "/bomb.jar");
  ZipWriter huge;
  huge.add("META-INF/MANIFEST.MF", "SplashScreen-Image: big.png\n");
  // Declares more than the extraction bound: refused before anything is allocated.
  huge.add("big.png", "tiny", strov_test::Stored().declaring_size(uint64_t{1} << 31));
  huge.finish();
  huge.write_to(rt.root() + "/huge.jar");

  for (const std::string name : {"bomb.jar", "huge.jar"}) {
    const std::string record = rt.root() + "/" + name + ".record";
    test_support::ProcessSpec spec;
    spec.argv = {rt.launcher(), "-jar", rt.root() + "/" + name};
    spec.env = rt.environment({kRunTool, "FAKE_SPLASH_RECORD=" + record});
    spec.timeout_seconds = 60;
    ProcessResult r = rt.run_spec(spec);
    EXPECT_EQ(r.status(), 0) << name << r.describe();
    std::string calls = test_support::ReadFile(record);
    EXPECT_EQ(calls.find("memory"), std::string::npos) << name << ": " << calls;
    EXPECT_NE(calls.find("names "), std::string::npos) << name << ": " << calls;
  }
}

TEST(HostileJvmCfg, BinaryGarbageIsWarnedAboutAndRefused) {
  Installation rt;
  std::mt19937 random(42);
  std::string garbage;
  for (int i = 0; i < 20000; i++) {
    char c = static_cast<char>(random() % 256);
    garbage += c == ' ' || c == '\t' ? 'x' : c;  // no separators: no line can hold an entry
  }
  rt.write_jvm_cfg(garbage);
  ProcessResult r = rt.run({}, {kRunTool});
  EXPECT_TRUE(EndedCleanly(r)) << r.describe();
  EXPECT_EQ(r.status(), 1) << r.describe();
  EXPECT_TRUE(r.err.ends_with("Error: no known VMs. (check for corrupt jvm.cfg file)\n")) << r.describe();
}

TEST(HostileJvmCfg, HundredKibLineIsReadInPiecesAndTheNextLineStillCounts) {
  Installation rt;
  rt.write_jvm_cfg("#" + std::string(100 << 10, 'c') + "\n-server KNOWN\n");
  ProcessResult r = rt.run({}, {kRunTool});
  EXPECT_EQ(r.status(), 0) << r.describe();
  // Every piece after the first of the long comment is a line of its own, with its own warnings.
  EXPECT_NE(r.err.find("Warning: no leading - on line 2 of"), std::string::npos) << r.describe();
}

TEST(HostileJvmCfg, ThousandsOfEntriesAreAllSelectable) {
  Installation rt;
  std::string cfg = "-server KNOWN\n";
  for (int i = 0; i < 5000; i++) cfg += "-vm" + std::to_string(i) + " KNOWN\n";
  rt.write_jvm_cfg(cfg);
  rt.link("lib/amd64/vm4999/libjvm.so", test_support::FakeJvm());
  ProcessResult r = rt.run({"-J-vm4999"}, {kRunTool, "LD_LIBRARY_PATH"});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(rt.recorded("env LD_LIBRARY_PATH=").at(0).rfind(rt.home() + "/lib/amd64/vm4999:", 0), 0u);
}

TEST(HostileEnvironment, HugeValuesAreCarriedWhole) {
  Installation rt;
  const std::string old(100 << 10, 'p');
  const std::string classpath(50 << 10, 'c');
  ProcessResult r = rt.run({}, {kRunTool, "LD_LIBRARY_PATH=" + old, "CLASSPATH=" + classpath});
  ASSERT_EQ(r.status(), 0) << r.describe();
  std::vector<std::string> seen = rt.recorded("env LD_LIBRARY_PATH=");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].ends_with(":" + old));
  EXPECT_EQ(rt.recorded("option -Denv.class.path="), std::vector<std::string>{classpath});

  r = rt.run({}, {kRunTool, "KRAD_ALTERNATE_VM=/" + std::string(10000, 'k')});
  EXPECT_EQ(r.status(), 4) << "a VM directory too long for a path is not found";
}

TEST(HostilePaths, InvalidUtf8InTheInstallationPathIsCarriedByteForByte) {
  Installation rt("r\xff\xfe\xc3");
  ProcessResult r = rt.run({"\xff\x80"}, {kRunTool});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(rt.recorded("option -Dapplication.home="), std::vector<std::string>{rt.home()});
  EXPECT_EQ(rt.recorded("arg[1]="), std::vector<std::string>{"\xff\x80"});
  EXPECT_EQ(rt.recorded("env LD_LIBRARY_PATH=").at(0).rfind(rt.home() + "/lib/amd64/server:", 0), 0u);
}

// An installation whose home path has `length` characters, made of nested directories.
std::string DeepHome(const std::string& root, size_t length) {
  std::string home = root;
  while (home.size() < length) home += "/" + std::string(std::min<size_t>(200, length - home.size() - 1), 'd');
  return home;
}

TEST(HostilePaths, InstallationNearThePathLimitRunsOrIsRefusedCleanly) {
  Installation template_rt;
  struct Case {
    size_t length;
    int status;
  };
  // At 4000 characters every path the launcher builds fits; at 4090 its own path no longer does.
  for (const Case& c : {Case{4000, 0}, Case{4090, 2}}) {
    const std::string home = DeepHome(template_rt.root() + "/deep", c.length);
    // Paths this long are reached from a nearby working directory, as the system takes no longer names.
    const fs::path saved = fs::current_path();
    fs::create_directories(fs::path(home).parent_path());
    fs::current_path(fs::path(home).parent_path());
    const std::string leaf = fs::path(home).filename().string();
    fs::create_directories(leaf + "/bin");
    fs::copy_file(template_rt.launcher(), leaf + "/bin/launcher");
    fs::create_directories(leaf + "/lib/amd64/strov");
    fs::copy_file(template_rt.path("lib/amd64/strov/libstrov.so"), leaf + "/lib/amd64/strov/libstrov.so");
    fs::copy(template_rt.path("lib/amd64/libjava.so"), leaf + "/lib/amd64/libjava.so");
    fs::copy(template_rt.path("lib/amd64/jvm.cfg"), leaf + "/lib/amd64/jvm.cfg");
    fs::create_directories(leaf + "/lib/amd64/server");
    fs::create_symlink(test_support::FakeJvm(), leaf + "/lib/amd64/server/libjvm.so");
    fs::current_path(saved);

    // The launcher starts from its own directory, named relative to the home's parent.
    test_support::ProcessSpec spec;
    spec.argv = {"launcher"};
    spec.program = "./launcher";
    spec.cwd = leaf + "/bin";
    // The dynamic loader cannot expand the launcher's own directory in a path this long: it is told where
    // the support library lies. Another installation with the same launcher comes first in PATH: a search by the
    // launcher's name would take it for this one, whatever the machine has installed.
    spec.env = template_rt.environment({kRunTool, "LD_LIBRARY_PATH=" + template_rt.path("lib/amd64/strov"),
                                        "PATH=" + template_rt.home() + "/bin:/usr/bin:/bin"});
    fs::current_path(fs::path(home).parent_path());
    ProcessResult r = template_rt.run_spec(spec);
    fs::current_path(saved);
    EXPECT_TRUE(EndedCleanly(r)) << r.describe();
    EXPECT_EQ(r.status(), c.status) << c.length << r.describe();
    if (c.status == 2) {
      EXPECT_EQ(OwnMessages(r.err),
                "Error: could not find libjava.so\nError: could not find Velmora Runtime Environment.\n");
    } else {
      EXPECT_EQ(template_rt.recorded("option -Dapplication.home="), std::vector<std::string>{home});
    }
  }
}

}  // namespace
