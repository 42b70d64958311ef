// An executable JAR's module attributes on the fake VM: the options each release gets from the main JAR's
// manifest, the same option list as before for a JAR without them, a malformed value refused before the VM, and a
// launcher agent on a VM without the tool interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installation.h"
#include "zip_writer.h"

namespace {

using test_support::CaseName;
using test_support::Installation;
using test_support::ProcessResult;

const std::string kVm25 = "JAVA_VERSION=\"25.0.3\"\n";
const std::string kVm17 = "JAVA_VERSION=\"17.0.15\"\n";
const std::string kVm8 = "JAVA_VERSION=\"1.8.0_402\"\n";

struct JarCase {
  const char* name;
  std::string release;
  std::string attributes;  // manifest lines after Main-Class
  std::vector<std::string> env;
  int status;
  std::string err;                   // exact; "@" stands for the fixture's root directory
  std::vector<std::string> options;  // between the class path and the command property
  bool vmCreated = true;
};

void PrintTo(const JarCase& c, std::ostream* os) { *os << c.name; }

class JarAttributes : public ::testing::TestWithParam<JarCase> {};

TEST_P(JarAttributes, ReachTheVmAsItsReleaseTakesThem) {
  const JarCase& c = GetParam();
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.use_fake_vm_release(c.release);
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: Main\n" + c.attributes + "\n");
  jar.finish();
  jar.write_to(rt.root() + "/app.jar");
  std::vector<std::string> env = c.env;
  env.push_back("FAKE_JVM_SCRIPT=class=Main:public;jar=Main");
  ProcessResult r = rt.run_as("java", {"-jar", rt.root() + "/app.jar", "a"}, env);
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.err, test_support::Substitute(c.err, '@', rt.root())) << r.describe();
  std::vector<std::string> expected;
  if (c.vmCreated) {
    // The class path of the current directory first, then the JAR's, which overrides it.
    expected = {"-Djava.class.path=.", "-Djava.class.path=" + rt.root() + "/app.jar"};
    expected.insert(expected.end(), c.options.begin(), c.options.end());
    expected.push_back("-Dzarn.java.command=" + rt.root() + "/app.jar a");
  }
  EXPECT_EQ(rt.recorded_user_options(), expected) << r.describe();
  // The main method runs only when nothing stopped the run.
  EXPECT_EQ(rt.recorded("main ").empty(), c.status != 0) << r.describe();
}

const char kOpens[] = "--add-opens=java.base/java.lang=ALL-UNNAMED";
const char kNative[] = "--enable-native-access=ALL-UNNAMED";
const std::string kEvery = "Add-Opens: java.base/java.lang\nAdd-Exports: java.base/sun.nio.ch jdk.compiler/com.sun"
                           ".tools.javac.main\nEnable-Native-Access: ALL-UNNAMED\n";
const std::vector<std::string> kEveryOption = {kOpens, "--add-exports=java.base/sun.nio.ch=ALL-UNNAMED",
                                               "--add-exports=jdk.compiler/com.sun.tools.javac.main=ALL-UNNAMED",
                                               kNative};

INSTANTIATE_TEST_SUITE_P(
    Cases, JarAttributes,
    ::testing::Values(
        // A JAR without them reaches every VM as before.
        JarCase{"NoneOn25", kVm25, "", {}, 0, "", {}},
        JarCase{"NoneOn8", kVm8, "", {}, 0, "", {}},
        JarCase{"EveryOneOn25", kVm25, kEvery, {}, 0, "", kEveryOption},
        JarCase{"EveryOneOn17", kVm17, kEvery, {}, 0, "", kEveryOption},
        JarCase{"NoneBeforeModules", kVm8, kEvery, {}, 0, "", {}},
        JarCase{"NoReleaseFileIsAnOldVm", "", kEvery, {}, 0, "", {}},
        // Names in any case, a value over continuation lines, the last of a repeated attribute.
        JarCase{"ContinuedAndRepeated", kVm25,
                "add-opens: java.base/java.util\nADD-OPENS: java.base/java.lang\n  java.base/java.io\n", {}, 0, "",
                {kOpens, "--add-opens=java.base/java.io=ALL-UNNAMED"}},
        // A launcher started again by the version selection reads the manifest itself.
        JarCase{"ReadAfterTheVersionSelection", kVm25, "Add-Opens: java.base/java.lang\n",
                {"_JAVA_VERSION_SET=Main"}, 0, "", {kOpens}},
        JarCase{"MalformedOpens", kVm25, "Add-Opens: java.base/java.lang java.base\n", {}, 1,
                "Error: the Add-Opens attribute of the manifest of @/app.jar is malformed: \"java.base\" is not "
                "<module>/<package>\n", {}, false},
        JarCase{"MalformedExports", kVm25, "Add-Exports: java.base/sun.nio.ch=ALL-SYSTEM\n", {}, 1,
                "Error: the Add-Exports attribute of the manifest of @/app.jar is malformed: "
                "\"java.base/sun.nio.ch=ALL-SYSTEM\" is not <module>/<package>\n", {}, false},
        JarCase{"MalformedNativeAccess", kVm25, "Enable-Native-Access: java.base\n", {}, 1,
                "Error: the Enable-Native-Access attribute of the manifest of @/app.jar is malformed: "
                "\"java.base\" is not ALL-UNNAMED\n", {}, false},
        JarCase{"MalformedAgentClass", kVm25, "Launcher-Agent-Class: app/Agent\n", {}, 1,
                "Error: the Launcher-Agent-Class attribute of the manifest of @/app.jar is malformed: "
                "\"app/Agent\" is not a class name\n", {}, false},
        JarCase{"MalformedAgentCapability", kVm25, "Launcher-Agent-Class: app.Agent\nCan-Redefine-Classes: yes\n", {},
                1,
                "Error: the Can-Redefine-Classes attribute of the manifest of @/app.jar is malformed: \"yes\" is not "
                "true or false\n", {}, false},
        // The agent's own attributes mean nothing without an agent, as before.
        JarCase{"AgentAttributesWithoutAgent", kVm25, "Can-Redefine-Classes: yes\nBoot-Class-Path: x.jar\n", {}, 0, "",
                {}},
        // The fake VM has no tool interface: the program does not run without its agent.
        JarCase{"AgentWithoutToolInterface", kVm25, "Launcher-Agent-Class: app.Agent\n", {}, 1,
                "Error: @/app.jar names app.Agent in its Launcher-Agent-Class attribute, and this VM has no tool "
                "interface to run an agent with\n", {}}),
    CaseName<JarCase>);

}  // namespace
