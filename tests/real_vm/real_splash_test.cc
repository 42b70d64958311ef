// A real splash image on a virtual X screen, through a real VM's splash library: shown before the program runs,
// from an image file and from an image inside the JAR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

  std::string jar =
      test_support::SplashJar(rt.root() + "/app.jar", "img/s.png", test_support::SolidPng(300, 200, 200, 40, 160));
  expected = "200,40,160";
  EXPECT_EQ(ColourWhileRunning({"-jar", jar}, SPLASH_SCREENSHOT_DIR "/splash-jar.png"), expected);
}

}  // namespace
