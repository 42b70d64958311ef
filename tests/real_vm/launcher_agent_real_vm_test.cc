// An executable JAR's launcher agent on every real VM, as the platform defines it: it runs before the main class is
// loaded, has the capabilities its manifest asks for and no others, keeps the load-time changes of its transformers
// that do not retransform when a class is retransformed, gets its Boot-Class-Path, and stays out of reach of the
// program's other code; and a real agent written with Byte Buddy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "installation.h"
#include "real_vms.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::Installation;
using test_support::ProcessResult;

const char kEveryCapability[] =
    "Can-Redefine-Classes: true\nCan-Retransform-Classes: true\nCan-Set-Native-Method-Prefix: true\n";

// Adds to `jar` the class files under `root` named by `classes`, each "<package directory>/<prefix>" (a fixture's
// prefix alone for one of "fixtures"): the files whose names begin with the prefix, followed by ".class" or a
// nested class's '$'.
void AddClasses(strov_test::ZipWriter& jar, const std::string& root, const std::vector<std::string>& classes) {
  for (std::string named : classes) {
    if (named.find('/') == std::string::npos) named = "fixtures/" + named;
    fs::path package = fs::path(named).parent_path();
    std::string prefix = fs::path(named).filename().string();
    for (const auto& entry : fs::directory_iterator(fs::path(root) / package)) {
      std::string file = entry.path().filename().string();
      if (file.rfind(prefix, 0) == 0 && (file[prefix.size()] == '.' || file[prefix.size()] == '$'))
        jar.add((package / file).string(), test_support::ReadFile(entry.path().string()));
    }
  }
}

// Writes `path`: a manifest of `attributes` and the test classes named by `classes`.
void WriteJar(const std::string& path, const std::string& attributes, const std::vector<std::string>& classes,
              const std::string& root = TEST_CLASSES) {
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n" + attributes + "\n");
  AddClasses(jar, root, classes);
  jar.finish();
  jar.write_to(path);
}

// Writes <root>/<name>.jar: the main class fixtures.<main>, the agent class fixtures.<agent>, `attributes`, and the
// test classes named by `classes`.
void WriteAgentJar(const Installation& rt, const std::string& name, const std::string& main,
                   const std::string& agent, const std::string& attributes, const std::vector<std::string>& classes) {
  WriteJar(rt.root() + "/" + name + ".jar",
           "Main-Class: fixtures." + main + "\nLauncher-Agent-Class: fixtures." + agent + "\n" + attributes, classes);
}

void LayOut(Installation& rt, const std::string& vm) {
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.use_real_vm(vm);
  fs::copy(RUNTIME_CLASSES, rt.path("classes"), fs::copy_options::recursive);
  WriteAgentJar(rt, "early", "EarlyMain", "EarlyAgent", "", {"EarlyMain", "EarlyAgent"});
  WriteAgentJar(rt, "early-throws", "EarlyMain", "AgentThrows", "", {"EarlyMain", "EarlyAgent", "AgentThrows"});
  WriteAgentJar(rt, "asks-nothing", "AgentCapabilities", "AgentCapabilities", "", {"AgentCapabilities"});
  WriteAgentJar(rt, "asks-redefine", "AgentCapabilities", "AgentCapabilities", "Can-Redefine-Classes: true\n",
                {"AgentCapabilities"});
  WriteAgentJar(rt, "asks-retransform", "AgentCapabilities", "AgentCapabilities", "Can-Retransform-Classes: TRUE\n",
                {"AgentCapabilities"});
  WriteAgentJar(rt, "asks-prefix", "AgentCapabilities", "AgentCapabilities",
                "Can-Set-Native-Method-Prefix: true\nCan-Redefine-Classes: false\n", {"AgentCapabilities"});
  WriteAgentJar(rt, "load-time", "LoadTimeChange", "LoadTimeChange", "Can-Retransform-Classes: true\n",
                {"LoadTimeChange"});
  fs::create_directories(rt.root() + "/lib");
  WriteJar(rt.root() + "/lib/boot helper.jar", "", {"bootside/BootHelper"});
  WriteAgentJar(rt, "boot-path", "BootPathAgent", "BootPathAgent",
                "Boot-Class-Path: lib/boot%20helper.jar missing.jar\n", {"BootPathAgent"});
  WriteJar(rt.root() + "/thief.jar", "", {"InstrumentationThief"});
  WriteAgentJar(rt, "guarded", "GuardedAgent", "GuardedAgent",
                std::string(kEveryCapability) + "Class-Path: thief.jar\n", {"GuardedAgent"});
  WriteAgentJar(rt, "impostor", "AgentOneArg", "AgentOneArg", "", {"AgentOneArg", "zarn/misc/LauncherAgent"});
  WriteAgentJar(rt, "layers", "LayerModules", "LayerModules", "", {"LayerModules"});
  WriteAgentJar(rt, "module-redefinition", "ModuleRedefinition", "ModuleRedefinition", "", {"ModuleRedefinition"});
  WriteAgentJar(rt, "race", "TransformerRace", "TransformerRace", "", {"TransformerRace"});
  WriteAgentJar(rt, "prefix", "PrefixRemoval", "PrefixRemoval",
                "Can-Set-Native-Method-Prefix: true\nEnable-Native-Access: ALL-UNNAMED\n", {"PrefixRemoval"});
}

struct AgentCase {
  const char* name;
  std::vector<std::string> args;  // "#" stands for the fixture's root directory
  int status;
  std::string out;  // exact standard output
  std::string err;  // found in standard error; empty: standard error is empty
};

class LauncherAgentOnRealVm : public ::testing::TestWithParam<std::tuple<std::string, AgentCase>> {
 protected:
  void SetUp() override { LayOut(rt, std::get<0>(GetParam())); }
  Installation rt;
};

TEST_P(LauncherAgentOnRealVm, BehavesAsThePlatformDefinesIt) {
  const AgentCase& c = std::get<1>(GetParam());
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(test_support::Substitute(arg, '#', rt.root()));
  ProcessResult r = rt.run_as("java", args);
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.out, c.out) << r.describe();
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "") << r.describe();
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.describe();
  }
}

std::string Refused(const std::string& operation, bool asked) {
  return operation + (asked ? ": true, done\n" : ": false, UnsupportedOperationException\n");
}

// What AgentCapabilities prints when its manifest asks for redefinition, retransformation and prefixes.
std::string Capabilities(bool redefine, bool retransform, bool prefix) {
  return Refused("redefine", redefine) + Refused("retransform", retransform) +
         Refused("retransforming transformer", retransform) + Refused("native method prefix", prefix);
}

const AgentCase kAgentCases[] = {
    // The agent runs before the main class is loaded: its transformer sees that class and what its
    // initialisation loads.
    {"BeforeTheMainClass", {"-jar", "#/early.jar"}, 0,
     "EarlyMain initialised\n"
     "main class loaded before the agent ran: false\n"
     "transformer saw: [fixtures/EarlyMain, fixtures/EarlyMain$Helper]\n",
     ""},
    // A failing agent ends the run before the main class is touched.
    {"FailingAgentLeavesTheMainClass", {"-jar", "#/early-throws.jar"}, 1, "",
     "Exception in thread \"main\" java.lang.IllegalStateException: the agent refused\n"},
    {"AsksForNothing", {"-jar", "#/asks-nothing.jar"}, 0, Capabilities(false, false, false), ""},
    {"AsksForRedefinition", {"-jar", "#/asks-redefine.jar"}, 0, Capabilities(true, false, false), ""},
    {"AsksForRetransformation", {"-jar", "#/asks-retransform.jar"}, 0, Capabilities(false, true, false), ""},
    {"AsksForPrefixes", {"-jar", "#/asks-prefix.jar"}, 0, Capabilities(false, false, true), ""},
    // A retransformation starts from the bytes the transformers that do not retransform left, and is not shown to
    // them; those are called first at a load, whatever the order of registration.
    {"RetransformationKeepsLoadTimeChanges", {"-jar", "#/load-time.jar"}, 0,
     "after load: PATCHED!\n"
     "after retransform: PATCHED!\n"
     "load handed to the other transformer\n"
     "load handed to the retransforming transformer with PATCHED!\n"
     "retransformation handed to the retransforming transformer with PATCHED!\n",
     ""},
    // The relative entry is resolved against the JAR's directory and decoded; the missing one is left out. The VM
    // says that its class-data archive now serves the bootstrap loader's classes only.
    {"BootClassPath", {"-jar", "#/boot-path.jar"}, 0,
     "the agent's helper class was defined by the bootstrap loader\n"
     "found by the bootstrap loader: true\n",
     "VM warning: Sharing is only supported for boot loader classes because bootstrap classpath has been "
     "appended\n"},
    // A class-path library finds no way to the Instrumentation, and its attempts leave the agent as it was.
    {"UnreachableFromOtherCode", {"-jar", "#/guarded.jar"}, 0,
     "a public method of the helper: refused\n"
     "its fields, by reflection: refused\n"
     "an instance made by reflection: refused\n"
     "its entry called again, by reflection: refused\n"
     "the agent's transformer still sees loads: true\n",
     ""},
    // A class of the helper's name in the program's JAR is not the helper.
    {"HelperNotTakenFromTheClassPath", {"-jar", "#/impostor.jar"}, 0, "one-argument agentmain ran first: true\n", ""},
    {"ModuleOfAClassBeingDefined", {"-jar", "#/layers.jar", TEST_MODULES "/lib"}, 0,
     "lib/Greeter of a layer of the program: lib\n"
     "java/util/prefs/Preferences of the boot layer: java.prefs\n"
     "fixtures/LayerModules$Later of the class path: an unnamed module\n",
     ""},
    {"RedefineModuleChecksBeforeItChanges", {"-jar", "#/module-redefinition.jar"}, 0,
     "a package java.base does not have: IllegalArgumentException, java.base unchanged: true\n"
     "a provider outside java.base: IllegalArgumentException, java.base unchanged: true\n"
     "a null target: NullPointerException, java.base unchanged: true\n"
     "a package mapped to no module: IllegalArgumentException, java.base unchanged: true\n",
     ""},
    // Transformers added and removed on three threads at once: no call fails, and no transformer is left
    // registered while its hook is off.
    {"AddAndRemoveOnThreeThreads", {"-jar", "#/race.jar"}, 0, "classes a registered transformer missed: 0\n", ""},
    {"PrefixGoesWithItsTransformer", {"-jar", "#/prefix.jar", NATIVE_ANSWER_LIBRARY}, 0,
     "with the prefix: 42\n"
     "after the transformer's removal: UnsatisfiedLinkError\n",
     ""},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<std::string, AgentCase>>& param) {
  ::testing::TestParamInfo<std::string> vm(std::get<0>(param.param), param.index);
  return test_support::VmTestName(vm) + "_" + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(Machine, LauncherAgentOnRealVm,
                         ::testing::Combine(::testing::ValuesIn(test_support::RealVms()),
                                            ::testing::ValuesIn(kAgentCases)),
                         CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LauncherAgentOnRealVm);

// The VM's feature release from its installation's release file: 8 for "1.8.0_402", 17 for "17.0.15".
int FeatureRelease(const std::string& libjvm) {
  std::string version = test_support::VmJavaVersion(libjvm);
  if (version.rfind("1.", 0) == 0) version = version.substr(2);
  return version.empty() ? 0 : std::stoi(version);
}

class ByteBuddyAgentOnRealVm : public ::testing::TestWithParam<std::string> {};

// A real agent: Byte Buddy (Debian's libbyte-buddy-java) changes a method of the main class as it loads, through
// our Instrumentation; the first call sees the change, and it survives Byte Buddy's retransformation of the class.
TEST_P(ByteBuddyAgentOnRealVm, ChangesTheMainClassAtLoadAndKeepsItOnRetransformation) {
  const std::string byteBuddy = "/usr/share/java/byte-buddy.jar";
  if (!fs::exists(byteBuddy) || !fs::exists(TEST_BUDDY_CLASSES))
    GTEST_SKIP() << "needs Byte Buddy in " << byteBuddy << " (Debian package libbyte-buddy-java)";
  Installation rt;
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.use_real_vm(GetParam());
  fs::copy(RUNTIME_CLASSES, rt.path("classes"), fs::copy_options::recursive);
  WriteJar(rt.root() + "/buddy.jar",
           "Main-Class: buddy.BuddyMain\nLauncher-Agent-Class: buddy.BuddyAgent\nCan-Retransform-Classes: true\n"
           "Class-Path: " + byteBuddy + "\n",
           {"buddy/BuddyAgent", "buddy/BuddyMain"}, TEST_BUDDY_CLASSES);
  std::vector<std::string> args;
  // Byte Buddy 1.12 knows class files up to release 20; it reads a later VM's only when told to.
  if (FeatureRelease(GetParam()) > 20) args.push_back("-Dnet.bytebuddy.experimental=true");
  args.insert(args.end(), {"-jar", rt.root() + "/buddy.jar"});
  ProcessResult r = rt.run_as("java", args);
  EXPECT_EQ(r.status(), 0) << r.describe();
  EXPECT_EQ(r.out,
            "first call: greeting changed at load, farewell original\n"
            "after retransformation: greeting changed at load, farewell changed by retransformation\n")
      << r.describe();
  EXPECT_EQ(r.err.find("[Byte Buddy] ERROR"), std::string::npos) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, ByteBuddyAgentOnRealVm, ::testing::ValuesIn(test_support::RealVms()),
                         test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ByteBuddyAgentOnRealVm);

}  // namespace
