// An executable JAR's module attributes on every real VM, through the general launcher: the packages it opens and
// exports, the native access it enables, and the agent that runs before its main method; and the security and
// system settings as each VM's class library reports them.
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

// The VM's feature release from its installation's release file: 8 for "1.8.0_402", 17 for "17.0.15".
int FeatureRelease(const std::string& libjvm) {
  std::string version = test_support::VmJavaVersion(libjvm);
  if (version.rfind("1.", 0) == 0) version = version.substr(2);
  return version.empty() ? 0 : std::stoi(version);
}

// Writes <root>/<name>.jar: a manifest of the main class `fixtures.<main>` and `attributes`, and the fixture
// classes whose file names begin with each of `classes`.
void WriteJar(const Installation& rt, const std::string& name, const std::string& main, const std::string& attributes,
              const std::vector<std::string>& classes) {
  strov_test::ZipWriter jar;
  jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: fixtures." + main + "\n" + attributes + "\n");
  for (const auto& entry : fs::directory_iterator(TEST_CLASSES "/fixtures")) {
    std::string file = entry.path().filename().string();
    for (const std::string& prefix : classes)
      if (file.rfind(prefix, 0) == 0 && (file[prefix.size()] == '.' || file[prefix.size()] == '$'))
        jar.add("fixtures/" + file, test_support::ReadFile(entry.path().string()));
  }
  jar.finish();
  jar.write_to(rt.root() + "/" + name + ".jar");
}

void LayOut(Installation& rt, const std::string& vm) {
  rt.add_launcher("java", test_support::GeneralLauncher());
  rt.use_real_vm(vm);
  fs::copy(RUNTIME_CLASSES, rt.path("classes"), fs::copy_options::recursive);
  WriteJar(rt, "opens", "OpensJavaLang", "Add-Opens: java.base/java.lang\n", {"OpensJavaLang"});
  WriteJar(rt, "plain", "OpensJavaLang", "", {"OpensJavaLang"});
  WriteJar(rt, "exports", "ExportsInternal", "Add-Exports: java.base/jdk.internal.misc\n", {"ExportsInternal"});
  // Exported is not opened: reflection into java.lang still fails.
  WriteJar(rt, "exports-only", "OpensJavaLang", "Add-Exports: java.base/java.lang\n", {"OpensJavaLang"});
  WriteJar(rt, "agent", "AgentFirst",
           "Launcher-Agent-Class: fixtures.AgentFirst\nCan-Redefine-Classes: true\nCan-Retransform-Classes: true\n"
           "Can-Set-Native-Method-Prefix: true\n",
           {"AgentFirst"});
  WriteJar(rt, "agent-one", "AgentOneArg", "Launcher-Agent-Class: fixtures.AgentOneArg\n", {"AgentOneArg"});
  WriteJar(rt, "agent-throws", "AgentThrows", "Launcher-Agent-Class: fixtures.AgentThrows\n", {"AgentThrows"});
  WriteJar(rt, "agent-none", "AgentOneArg", "Launcher-Agent-Class: fixtures.PrintArgs\n",
           {"AgentOneArg", "PrintArgs"});
  WriteJar(rt, "agent-missing", "AgentOneArg", "Launcher-Agent-Class: fixtures.Nowhere\n", {"AgentOneArg"});
  WriteJar(rt, "malformed", "OpensJavaLang", "Add-Opens: java.base/java.lang=ALL-SYSTEM\n", {"OpensJavaLang"});
}

struct RealJarCase {
  const char* name;
  std::vector<std::string> args;  // "#" stands for the fixture's root directory
  int status;
  std::string out;  // exact standard output
  std::string err;  // exact when it begins with "Error: ", else found in standard error
};

class JarAttributesOnRealVm : public ::testing::TestWithParam<std::tuple<std::string, RealJarCase>> {
 protected:
  void SetUp() override { LayOut(rt, std::get<0>(GetParam())); }
  Installation rt;
};

TEST_P(JarAttributesOnRealVm, RunsAsTheManifestAsks) {
  const RealJarCase& c = std::get<1>(GetParam());
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(test_support::Substitute(arg, '#', rt.root()));
  ProcessResult r = rt.run_as("java", args);
  const std::string err = test_support::Substitute(c.err, '#', rt.root());
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.out, c.out) << r.describe();
  if (err.rfind("Error: ", 0) == 0) {
    EXPECT_EQ(r.err, err) << r.describe();
  } else {
    EXPECT_NE(r.err.find(err), std::string::npos) << r.describe();
  }
}

const RealJarCase kRealJarCases[] = {
    {"AddOpens", {"-jar", "#/opens.jar"}, 0, "opened value\n", ""},
    {"WithoutAddOpens", {"-jar", "#/plain.jar"}, 1, "", "does not \"opens java.lang\" to unnamed module"},
    {"AddExports", {"-jar", "#/exports.jar"}, 0, "exported, booted true\n", ""},
    {"ExportedIsNotOpened", {"-jar", "#/exports-only.jar"}, 1, "", "does not \"opens java.lang\" to unnamed module"},
    // Only the main JAR's manifest counts: the same JAR on the class path opens nothing.
    {"ClassPathJarOpensNothing", {"-cp", "#/opens.jar", "fixtures.OpensJavaLang"}, 1, "",
     "does not \"opens java.lang\" to unnamed module"},
    {"Malformed", {"-jar", "#/malformed.jar"}, 1, "",
     "Error: the Add-Opens attribute of the manifest of #/malformed.jar is malformed: "
     "\"java.base/java.lang=ALL-SYSTEM\" is not <module>/<package>\n"},
    // The agent runs first, with an instrumentation that transforms, lists, measures, retransforms and redefines
    // classes, opens a module's package and sets a native method prefix, as its manifest asks.
    {"Agent", {"-jar", "#/agent.jar"}, 0,
     "agentmain ran first: yes, options \"\"\n"
     "transformer saw a class load: true\n"
     "loaded classes listed: true\n"
     "object size known: true\n"
     "redefine: true, retransform: true, modifiable: true\n"
     "transformer saw a retransformation: true\n"
     "class redefined\n"
     "java.lang opened by the agent's instrumentation\n"
     "native method prefix set: true\n",
     ""},
    {"AgentOfOneArgument", {"-jar", "#/agent-one.jar"}, 0, "one-argument agentmain ran first: true\n", ""},
    {"AgentThrows", {"-jar", "#/agent-throws.jar"}, 1, "",
     "Exception in thread \"main\" java.lang.IllegalStateException: the agent refused\n"},
    {"AgentWithoutAgentmain", {"-jar", "#/agent-none.jar"}, 1, "",
     "Error: the launcher agent class fixtures.PrintArgs of #/agent-none.jar has no static agentmain(String, "
     "Instrumentation) or agentmain(String) method\n"},
    {"AgentClassMissing", {"-jar", "#/agent-missing.jar"}, 1, "",
     "Error: the launcher agent class fixtures.Nowhere of #/agent-missing.jar was not found\n"},
    // A run limited to java.base has no instrumentation to give: the program does not run without its agent.
    {"AgentWithoutJavaInstrument", {"--limit-modules", "java.base", "-jar", "#/agent-one.jar"}, 1, "",
     "Error: #/agent-one.jar names fixtures.AgentOneArg in its Launcher-Agent-Class attribute, and this run has "
     "no java.instrument module to run an agent with\n"},
    {"DryRunRunsNoAgent", {"--dry-run", "-jar", "#/agent-throws.jar"}, 0, "", ""},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<std::string, RealJarCase>>& param) {
  ::testing::TestParamInfo<std::string> vm(std::get<0>(param.param), param.index);
  return test_support::VmTestName(vm) + "_" + std::get<1>(param.param).name;
}

INSTANTIATE_TEST_SUITE_P(Machine, JarAttributesOnRealVm,
                         ::testing::Combine(::testing::ValuesIn(test_support::RealVms()),
                                            ::testing::ValuesIn(kRealJarCases)),
                         CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JarAttributesOnRealVm);

class JarOnRealVm : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { LayOut(rt, GetParam()); }
  Installation rt;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A native call through the foreign-function interface warns unless the JAR enables native access for the class
// path. The interface is final from release 22; the fixture reaches it by reflection.
TEST_P(JarOnRealVm, NativeAccessSilencesTheWarning) {
  if (FeatureRelease(GetParam()) < 22)
    GTEST_SKIP() << "the VM of release " << FeatureRelease(GetParam())
                 << " has no final foreign-function interface (release 22 on)";
  WriteJar(rt, "native", "NativeAccess", "Enable-Native-Access: ALL-UNNAMED\n", {"NativeAccess"});
  WriteJar(rt, "warned", "NativeAccess", "", {"NativeAccess"});
  ProcessResult enabled = rt.run_as("java", {"-jar", rt.root() + "/native.jar"});
  EXPECT_EQ(enabled.status(), 0) << enabled.describe();
  EXPECT_EQ(enabled.out, "native call answered\n");
  EXPECT_EQ(enabled.err, "") << enabled.describe();
  ProcessResult warned = rt.run_as("java", {"-jar", rt.root() + "/warned.jar"});
  EXPECT_EQ(warned.out, "native call answered\n");
  EXPECT_TRUE(Has(warned.err, "WARNING: A restricted method in java.lang.foreign.Linker has been called"))
      << warned.describe();
}

// What the security and system settings show is what the class library holds: a security property of a file the
// run adds, and the processor count the VM was told to see.
TEST_P(JarOnRealVm, SecurityAndSystemSettings) {
  rt.write("../extra.security", "jdk.launcher.test.marker=shown\n");
  ProcessResult security =
      rt.run_as("java", {"-Djava.security.properties=" + rt.root() + "/extra.security", "-XshowSettings:security",
                         "-version"});
  EXPECT_EQ(security.status(), 0) << security.describe();
  EXPECT_EQ(security.err.rfind("Security properties:\n", 0), 0u) << security.describe();
  EXPECT_TRUE(Has(security.err, "\n    jdk.launcher.test.marker=shown\n")) << security.describe();
  EXPECT_TRUE(Has(security.err, "\n    jdk.tls.disabledAlgorithms=\n        SSLv3\n")) << security.describe();
  EXPECT_TRUE(Has(security.err, "\nSecurity providers (in order of preference):\n    Provider name: SUN "))
      << security.describe();
  EXPECT_TRUE(Has(security.err, "\nTLS defaults:\n    Provider: SunJSSE\n    Enabled protocols:\n        TLSv1.3\n"))
      << security.describe();
  EXPECT_TRUE(Has(security.err, "\n\n" + test_support::VersionLineStart(GetParam()))) << security.describe();

  ProcessResult providers = rt.run_as("java", {"-XshowSettings:security:providers"});
  EXPECT_EQ(providers.status(), 0) << providers.describe();
  EXPECT_EQ(providers.err.rfind("Security providers (in order of preference):\n", 0), 0u) << providers.describe();
  EXPECT_FALSE(Has(providers.err, "Security properties:") || Has(providers.err, "TLS defaults:"));

  ProcessResult system = rt.run_as("java", {"-XX:ActiveProcessorCount=1", "-XshowSettings:system", "-version"});
  EXPECT_EQ(system.status(), 0) << system.describe();
  EXPECT_EQ(system.err.rfind("Operating system metrics:\n    Operating system: Linux ", 0), 0u) << system.describe();
  EXPECT_TRUE(Has(system.err, "\n    Effective processor count: 1\n    Memory limit: ")) << system.describe();
  EXPECT_FALSE(Has(system.err, "unknown")) << system.describe();
  EXPECT_TRUE(Has(system.err, "\n    Container support: on\n\n")) << system.describe();
}

INSTANTIATE_TEST_SUITE_P(Machine, JarOnRealVm, ::testing::ValuesIn(test_support::RealVms()), test_support::VmTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JarOnRealVm);

}  // namespace
