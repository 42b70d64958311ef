// The splash screen: which calls reach the splash library for every way an image can be named (recorded by
// the fake splash library), and a real splash image on a virtual X screen through a real VM's splash library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installation.h"
#include "png.h"
#include "zip_writer.h"

namespace fs = std::filesystem;

namespace {

using test_support::Installation;
using test_support::ProcessResult;

const std::string kRunTool = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";

std::string Crc(const std::string& bytes) {
  char text[16];
  snprintf(text, sizeof text, "%08lx", crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  return text;
}

// A JAR whose manifest names the splash entry `named`, holding `image` as "img/s.png".
std::string SplashJar(const Installation& rt, const std::string& named, const std::string& image) {
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nSplashScreen-Image: " + named + "\n\n");
  jar.add("img/s.png", image);
  jar.finish();
  std::string path = rt.root() + "/app.jar";
  jar.write_to(path);
  return path;
}

struct SplashCase {
  const char* name;
  std::vector<std::string> args;   // "@" stands for the JAR's path
  std::vector<std::string> env;    // as args
  std::string manifestImage;       // "" for no JAR
  std::vector<std::string> calls;  // what the splash library saw; "@" as above, "#" the image's size and CRC
  bool withoutLoadFile = false;
};

void PrintTo(const SplashCase& c, std::ostream* os) { *os << c.name; }

class SplashCalls : public ::testing::TestWithParam<SplashCase> {};

TEST_P(SplashCalls, ReachTheSplashLibraryInOrder) {
  const SplashCase& c = GetParam();
  Installation rt;
  rt.link("lib/amd64/libsplashscreen.so",
          c.withoutLoadFile ? test_support::FakeSplashWithoutLoadFile() : test_support::FakeSplash());
  const std::string image = test_support::SolidPng(16, 8, 1, 2, 3);
  const std::string jar = c.manifestImage.empty() ? "" : SplashJar(rt, c.manifestImage, image);
  const std::string record = rt.root() + "/splash.record";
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
    expected.push_back(test_support::Substitute(
        test_support::Substitute(call, '#', std::to_string(image.size()) + " crc=" + Crc(image)), '@', jar));
  }
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(rt.hand_over_seen_by_vm(), std::vector<std::string>{});
}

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
        SplashCase{"LibraryWithoutLoadFile", {"-splash:s.png"}, {}, "", {"loaded", "init", "names s.png (null)"}, true}),
    [](const ::testing::TestParamInfo<SplashCase>& param) { return std::string(param.param.name); });

TEST(Splash, MissingLibraryStartsSilently) {
  Installation rt;
  ProcessResult r = rt.run({"-splash:s.png", "x"}, {kRunTool});
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(rt.recorded("arg["), (std::vector<std::string>{"0]=--pack", "1]=-splash:s.png", "2]=x"}));
}

// An X server on a virtual screen of 800 x 600 pixels, for as long as the object lives.
class VirtualScreen {
 public:
  VirtualScreen() {
    // A display number of its own: the first free one from a start that depends on the process.
    for (int number = 50 + getpid() % 400, tries = 0; tries < 20 && display_.empty(); number++, tries++) {
      if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      if (Start(number)) display_ = ":" + std::to_string(number);
    }
  }
  ~VirtualScreen() { Stop(); }
  const std::string& display() const { return display_; }

  // The colour of the pixel at the centre of the screen, as "r,g,b"; also saves the screen as a PNG file.
  std::string CentreColour(const std::string& png) const {
    test_support::ProcessSpec spec;
    spec.argv = {"/usr/bin/import", "-display", display_, "-window", "root", "-depth", "8", "ppm:-"};
    ProcessResult shot = test_support::run_process(spec);
    spec.argv = {"/usr/bin/import", "-display", display_, "-window", "root", png};
    test_support::run_process(spec);
    std::istringstream ppm(shot.out);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    ppm >> magic >> width >> height >> depth;
    ppm.get();
    if (magic != "P6" || depth != 255) return "no screenshot: " + shot.err;
    const size_t start = static_cast<size_t>(ppm.tellg());
    const size_t at = start + (static_cast<size_t>(height / 2) * width + width / 2) * 3;
    if (shot.out.size() < at + 3) return "short screenshot";
    auto channel = [&](int i) { return std::to_string(static_cast<unsigned char>(shot.out[at + i])); };
    return channel(0) + "," + channel(1) + "," + channel(2);
  }

 private:
  // Starts a server for the display and waits until it takes connections; false when it ends instead.
  bool Start(int number) {
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string display = ":" + std::to_string(number);
      execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int wait = 0; wait < 200; wait++) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (fs::exists(socket)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// A real VM's installation whose splash library is the VM's own, and which can run the Sleeper fixture.
class RealSplash : public ::testing::Test {
 protected:
  void SetUp() override {
    std::istringstream vms(JAVA_VM_LIBS);
    std::string vm;
    for (std::string next; std::getline(vms, next, '|');) vm = next;
    if (vm.empty()) GTEST_SKIP() << NO_REAL_VM_REASON;
    splash = fs::path(vm).parent_path().parent_path() / "libsplashscreen.so";
    if (!fs::exists(splash)) GTEST_SKIP() << "the VM at " << vm << " has no splash library";
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/import"))
      GTEST_SKIP() << "needs Xvfb and ImageMagick's import (Debian packages xvfb and imagemagick)";
    rt.use_real_vm(vm);
    rt.link("lib/amd64/libsplashscreen.so", splash.string());
  }

  // Runs the launcher showing a splash screen while the application sleeps, and gives the colour seen at the
  // centre of the screen while it was up.
  std::string ColourWhileRunning(const std::vector<std::string>& splashArgs, const std::string& screenshot) {
    VirtualScreen screen;
    if (screen.display().empty()) return "no X server";
    std::vector<std::string> args = splashArgs;
    for (const std::string arg : {"-J-cp", "-J" TEST_CLASSES, "-Jfixtures.Sleeper", "8000"}) args.push_back(arg);
    ProcessResult result;
    std::thread run([&] { result = rt.run(args, {"DISPLAY=" + screen.display()}); });
    std::string colour;
    for (int attempt = 0; attempt < 60 && colour != expected; attempt++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      colour = screen.CentreColour(screenshot);
    }
    run.join();
    EXPECT_EQ(result.status(), 0) << result.describe();
    return colour;
  }

  Installation rt;
  fs::path splash;
  std::string expected;
};

// One test for both images, so that two virtual screens never come and go at the same time.
TEST_F(RealSplash, ImageFromAFileAndFromAJarIsShownBeforeTheApplicationRuns) {
  rt.write("../splash.png", test_support::SolidPng(240, 160, 18, 196, 86));
  expected = "18,196,86";
  EXPECT_EQ(ColourWhileRunning({"-splash:" + rt.root() + "/splash.png"}, SPLASH_SCREENSHOT_DIR "/splash-file.png"),
            expected);

  std::string jar = SplashJar(rt, "img/s.png", test_support::SolidPng(300, 200, 200, 40, 160));
  expected = "200,40,160";
  EXPECT_EQ(ColourWhileRunning({"-jar", jar}, SPLASH_SCREENSHOT_DIR "/splash-jar.png"), expected);
}

}  // namespace
