// The runtime image as a Java home, on the fake VM in a VM installation of its own: an installation that holds
// its VM's module image (lib/modules) gives the VM "-Djava.home=" with the installation, first of all options; one
// without a module image runs as it always did; an image whose module image and VM library lead to two
// installations, or whose VM installation is gone, ends before any VM with a message that says what to do.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installation.h"

namespace {

namespace fs = std::filesystem;
using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

const std::string kScript = "FAKE_JVM_SCRIPT=class=com/zarn/java/util/jar/pack/Driver:public";
const std::string kRelease = "JAVA_VERSION=\"25.0.3\"\n";

struct LayoutCase {
  const char* name;
  // How the image is laid out around the fake VM's installation <root>/vm, which holds lib/modules and a release
  // file: "vm" links lib/modules to it, "none" leaves the image without one, "other" links it to the module image
  // of <root>/other, "through" reaches the installation through a linked directory <root>/current, "gone" links
  // the image to an installation that no longer exists, "copy" and "hard link" put a copy or a hard link of the VM's
  // module image in the image, "copy of other" a copy of <root>/other's.
  std::string layout;
  std::vector<std::string> args;
  int status;
  // The VM options without the process id ("@" stands for the image, "^" for the temporary root; none when the
  // run ends before the VM), and the error output.
  std::vector<std::string> options;
  std::string err;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(const std::string& text, const Installation& rt) {
  return test_support::Substitute(test_support::Substitute(text, '@', rt.home()), '^', rt.root());
}

// A module image as the class library writes one: its header, an index of one resource named `name`, and the
// resource's bytes.
std::string ModuleImage(const std::string& name, const std::string& resource) {
  const uint32_t header[] = {0xCAFEDADA, 0x10000, 0, 1, 1, 8, static_cast<uint32_t>(name.size())};
  const uint32_t tables[] = {0, 0, 0, 0};  // redirect, offset, the location's attributes
  return std::string(reinterpret_cast<const char*>(header), sizeof header) +
         std::string(reinterpret_cast<const char*>(tables), sizeof tables) + name + resource;
}

void Lay(Installation& rt, const std::string& layout) {
  rt.use_fake_vm_release(kRelease);
  // Of the same size, with indexes that differ, as two releases of a class library may be.
  rt.write("../vm/lib/modules", ModuleImage("/java.base/vm", "classes"));
  rt.write("../other/lib/modules", ModuleImage("/java.base/ot", "classes"));
  if (layout == "vm") {
    rt.link("lib/modules", rt.root() + "/vm/lib/modules");
  } else if (layout == "other") {
    rt.link("lib/modules", rt.root() + "/other/lib/modules");
  } else if (layout == "copy" || layout == "copy of other") {
    fs::copy_file(rt.root() + (layout == "copy" ? "/vm" : "/other") + "/lib/modules", rt.path("lib/modules"));
  } else if (layout == "hard link") {
    fs::create_hard_link(rt.root() + "/vm/lib/modules", rt.path("lib/modules"));
  } else if (layout == "through" || layout == "gone") {
    fs::create_directory_symlink(rt.root() + (layout == "gone" ? "/gone" : "/vm"), rt.root() + "/current");
    rt.remove("lib/amd64/server/libjvm.so");
    rt.remove("lib/amd64/libjava.so");
    rt.link("lib/amd64/server/libjvm.so", rt.root() + "/current/lib/server/libjvm.so");
    rt.link("lib/amd64/libjava.so", rt.root() + "/current/lib/libjava.so");
    rt.link("lib/modules", rt.root() + "/current/lib/modules");
    rt.write("../vm/lib/libjava.so", "");
  }
}

class JavaHomeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JavaHomeLayout, DecidesTheVmsHome) {
  const LayoutCase& c = GetParam();
  Installation rt;
  Lay(rt, c.layout);
  fs::create_directories(rt.root() + "/other/lib/server");
  fs::copy_file(test_support::FakeJvm(), rt.root() + "/other/lib/server/libjvm.so");
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg, rt));
  ProcessResult r = rt.run(args, {kScript});
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.err, Expand(c.err, rt)) << r.describe();
  std::vector<std::string> options = rt.recorded("option ");
  if (!options.empty() && options.back().rfind("-Dzarn.java.launcher.pid=", 0) == 0) options.pop_back();
  std::vector<std::string> expected;
  for (const std::string& option : c.options) expected.push_back(Expand(option, rt));
  EXPECT_EQ(options, expected) << r.describe();
}

// The tool wrapper's whole option list for `args`, after `front`.
std::vector<std::string> ToolOptions(std::vector<std::string> front, const std::vector<std::string>& user,
                                     const std::string& args) {
  front.insert(front.end(), {"-Dapplication.home=@", "-Djava.class.path=@/lib/tools.jar:@/classes", "-Xms64m"});
  front.insert(front.end(), user.begin(), user.end());
  front.insert(front.end(), {"-Dzarn.java.command=com.zarn.java.util.jar.pack.Driver --pack" + args,
                             "-Dzarn.java.launcher=ZARN_STANDARD"});
  return front;
}

const std::string kGone =
    "Error: could not find libjava.so\n"
    "Error: the VM installation of the runtime image @ is gone: its lib/modules links to ^/current/lib/modules, "
    "which does not exist. Lay the image out again around an installed VM (for the build's image: cmake <build "
    "directory> && cmake --build <build directory> --target image).\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, JavaHomeLayout,
    ::testing::Values(
        LayoutCase{"NoModuleImageRunsAsAlways", "none", {"in.jar"}, 0, ToolOptions({}, {}, " in.jar"), ""},
        LayoutCase{"ModuleImageOfItsVm", "vm", {"in.jar"}, 0, ToolOptions({"-Djava.home=@"}, {}, " in.jar"), ""},
        LayoutCase{"ReachedThroughALinkedDirectory", "through", {"in.jar"}, 0,
                   ToolOptions({"-Djava.home=@"}, {}, " in.jar"), ""},
        // The user's own comes later, and the VM takes the last one.
        LayoutCase{"UsersJavaHomeComesLater", "vm", {"-J-Djava.home=/elsewhere"}, 0,
                   ToolOptions({"-Djava.home=@"}, {"-Djava.home=/elsewhere"}, ""), ""},
        LayoutCase{"ModuleImageOfAnotherInstallation", "other", {"in.jar"}, 1, {},
                   "Error: the runtime image @ mixes two VM installations: its VM library is ^/vm/lib/server/libjvm.so, "
                   "but its lib/modules is ^/other/lib/modules. Lay the image out again around one VM.\n"},
        // A copy or a hard link of the VM's own module image is that image.
        LayoutCase{"CopyOfItsVmsModuleImage", "copy", {"in.jar"}, 0, ToolOptions({"-Djava.home=@"}, {}, " in.jar"), ""},
        LayoutCase{"HardLinkToItsVmsModuleImage", "hard link", {"in.jar"}, 0,
                   ToolOptions({"-Djava.home=@"}, {}, " in.jar"), ""},
        LayoutCase{"CopyOfAnotherInstallationsModuleImage", "copy of other", {"in.jar"}, 1, {},
                   "Error: the runtime image @ mixes two VM installations: its VM library is "
                   "^/vm/lib/server/libjvm.so, but its lib/modules is @/lib/modules. Lay the image out again around "
                   "one VM.\n"},
        // A VM named on the command line keeps the home of its own installation.
        LayoutCase{"VmNamedFromElsewhere", "vm", {"-J-XXaltjvm=^/other/lib/server", "in.jar"}, 0,
                   ToolOptions({}, {}, " in.jar"), ""},
        LayoutCase{"VmInstallationGone", "gone", {"in.jar"}, 2, {}, kGone}),
    CaseName<LayoutCase>);

// With and without a module image, a traced run says which home the VM gets only when it gets one.
TEST(JavaHome, TraceNamesTheImageAndItsVm) {
  Installation rt;
  Lay(rt, "vm");
  ProcessResult r = rt.run({"in.jar"}, {kScript, "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(r.status(), 0) << r.describe();
  EXPECT_NE(r.out.find("Java home is " + rt.home() + ", around " + rt.root() + "/vm/lib/server/libjvm.so\n"),
            std::string::npos)
      << r.describe();
  EXPECT_NE(r.out.find("option[ 0] = '-Djava.home=" + rt.home() + "'\n"), std::string::npos) << r.describe();

  rt.remove("lib/modules");
  ProcessResult old = rt.run({"in.jar"}, {kScript, "_JAVA_LAUNCHER_DEBUG=1"});
  ASSERT_EQ(old.status(), 0) << old.describe();
  EXPECT_EQ(old.out.find("Java home"), std::string::npos) << old.describe();
  EXPECT_EQ(old.out.find("java.home"), std::string::npos) << old.describe();
}

// The runs that end before a VM exists (help, version of the launcher) are the same in a Java home.
TEST(JavaHome, RunsWithoutAVmAreUnchanged) {
  Installation plain;
  Installation image;
  Lay(plain, "none");
  Lay(image, "vm");
  for (Installation* rt : {&plain, &image}) rt->write("lib/amd64/server/Xusage.txt", "    -Xfake  help\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-J-help"}, {"-J-fullversion"}, {"-J-X"}}) {
    ProcessResult a = plain.run(args, {kScript});
    ProcessResult b = image.run(args, {kScript});
    EXPECT_EQ(a.status(), b.status()) << b.describe();
    EXPECT_EQ(a.out, b.out) << b.describe();
    EXPECT_EQ(a.err, b.err) << b.describe();
  }
}

}  // namespace
