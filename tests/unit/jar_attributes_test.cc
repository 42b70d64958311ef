// An executable JAR's module attributes: the values the launcher takes, and the VM options each release gets.
#include "jar_attributes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// What a check reports: "fine", the entry that is not well formed, or "value" for the value as a whole.
std::string Verdict(const AttributeCheck& check) {
  // A passing check reports "fine" whatever its entry fields hold, so those fields are read only
  // for a failure.
  if (check.fine) return "fine";
  // A failure with no entry length blames the value as a whole; this is how CheckNativeAccess,
  // CheckAgentClass and CheckAgentBoolean report, so their failing cases expect "value".
  if (check.entryLength == 0) return "value";
  // The entry is copied by its length rather than up to a terminator, so only the offending piece
  // shows: "java.base/java.lang java.base" yields "java.base".
  return std::string(check.entry, check.entryLength);
}

// One input for a check and the Verdict string it should give.
struct CheckCase {
  const char* value;
  const char* verdict;
};

// Entries are split on spaces and tabs, each must be <module>/<package> of dot-separated
// identifiers, and the first bad entry is reported whole; a blank list has no entries and so
// passes.
TEST(JarAttributes, ModulePackageLists) {
  for (const CheckCase& c : std::vector<CheckCase>{
           {"java.base/java.lang", "fine"},
           {"java.base/java.lang java.base/java.util", "fine"},
           {"  java.base/java.lang\tjdk.compiler/com.sun.tools.javac.main  ", "fine"},
           {"", "fine"},
           {"   ", "fine"},
           {"m/p", "fine"},
           {"my_mod$1/p$q._x", "fine"},
           {"caf\xc3\xa9/p", "fine"},  // identifiers beyond ASCII, in the manifest's UTF-8
           {"java.base", "java.base"},
           {"java.base/java.lang java.base", "java.base"},
           {"/java.lang", "/java.lang"},
           {"java.base/", "java.base/"},
           {"java.base/java/lang", "java.base/java/lang"},
           {"java.base/java.lang=ALL-UNNAMED", "java.base/java.lang=ALL-UNNAMED"},  // no other target
           {"java.base/java.lang,java.util", "java.base/java.lang,java.util"},
           {"java..base/p", "java..base/p"},
           {".java.base/p", ".java.base/p"},
           {"java.base./p", "java.base./p"},
           {"java.base/1lang", "java.base/1lang"},
           {"java.base/java.lang;", "java.base/java.lang;"},
       }) {
    // The value is quoted in the failure message so that the empty and all-blank cases can be told
    // apart.
    EXPECT_EQ(Verdict(CheckModulePackages(c.value)), c.verdict) << '"' << c.value << '"';
  }
}

// Enable-Native-Access takes only the exact, case-sensitive ALL-UNNAMED once the surrounding
// blanks are trimmed; anything else, even an empty value, fails as a whole.
TEST(JarAttributes, NativeAccessAndAgentClass) {
  for (const CheckCase& c : std::vector<CheckCase>{
           {"ALL-UNNAMED", "fine"},
           {"  ALL-UNNAMED\t", "fine"},
           {"all-unnamed", "value"},
           {"ALL-UNNAMED java.base", "value"},
           {"java.base", "value"},
           {"", "value"},
       }) {
    EXPECT_EQ(Verdict(CheckNativeAccess(c.value)), c.verdict) << '"' << c.value << '"';
  }
  // An agent class is one trimmed, dot-separated name in which '$' may appear; a slash, a second
  // name or a trailing dot fails the whole value.
  for (const CheckCase& c : std::vector<CheckCase>{
           {"app.Agent", "fine"},
           {" app.Agent ", "fine"},
           {"Agent", "fine"},
           {"app.Outer$Agent", "fine"},
           {"app/Agent", "value"},
           {"app.Agent other.Agent", "value"},
           {"app.", "value"},
           {"", "value"},
           {"app.Agent.class", "fine"},  // a class named "class" cannot exist; the VM says it is not found
       }) {
    EXPECT_EQ(Verdict(CheckAgentClass(c.value)), c.verdict) << '"' << c.value << '"';
  }
}

// The Can-... attributes take true or false in any letter case, trimmed, and nothing else.
TEST(JarAttributes, AgentCapabilityValues) {
  for (const CheckCase& c : std::vector<CheckCase>{
           {"true", "fine"},
           {"TRUE", "fine"},
           {" True\t", "fine"},
           {"false", "fine"},
           {"False ", "fine"},
           {"yes", "value"},
           {"1", "value"},
           {"true false", "value"},
           {"", "value"},
       }) {
    EXPECT_EQ(Verdict(CheckAgentBoolean(c.value)), c.verdict) << '"' << c.value << '"';
  }
}

// Boot-Class-Path entries as URI paths: relative to the JAR's directory, dot segments removed, escapes decoded,
// what is no URI path left out.
TEST(JarAttributes, BootClassPathEntries) {
  // A value and the absolute paths expected from it, in order.
  struct Case {
    const char* value;
    std::vector<std::string> paths;
  };
  // The JAR sits in /opt/app, so relative entries resolve there: "../shared/c.jar" gives
  // /opt/shared/c.jar, and "../../../../x.jar" cannot climb above the root, so it stays /x.jar. A
  // malformed entry is dropped alone, so good.jar survives its neighbours.
  for (const Case& c : std::vector<Case>{
           {"boot.jar", {"/opt/app/boot.jar"}},
           {"lib/a.jar  /usr/share/java/b.jar ", {"/opt/app/lib/a.jar", "/usr/share/java/b.jar"}},
           {"../shared/c.jar ./d.jar lib/../e.jar", {"/opt/shared/c.jar", "/opt/app/d.jar", "/opt/app/e.jar"}},
           {"../../../../x.jar", {"/x.jar"}},
           {"/a//b/./c.jar", {"/a/b/c.jar"}},
           {"my%20helper.jar caf%C3%A9.jar", {"/opt/app/my helper.jar", "/opt/app/caf\xc3\xa9.jar"}},
           {"caf\xc3\xa9.jar", {"/opt/app/caf\xc3\xa9.jar"}},
           {"a;b=c@d+$,!~*'().jar", {"/opt/app/a;b=c@d+$,!~*'().jar"}},
           {"lib/x:y.jar /x:y.jar", {"/opt/app/lib/x:y.jar", "/x:y.jar"}},
           // Malformed: a bad or NUL escape, bytes a URI path cannot hold, a scheme, an authority, a query.
           {"bad%2.jar bad%zz.jar nul%00.jar good.jar", {"/opt/app/good.jar"}},
           {"a\tb.jar back\\slash.jar quote\".jar a<b.jar", {}},
           {"file:/x.jar c:x.jar //host/x.jar", {}},
           {"x.jar?query y.jar#part", {}},
           {"", {}},
           {"   ", {}},
       }) {
    // When count is zero, the range from paths to paths + count is empty, so the null pointer is
    // never read.
    const char** paths = nullptr;
    // The second argument is the JAR's own path; the entries are resolved against its directory,
    // not against the path itself.
    int count = BootClassPathEntries(c.value, "/opt/app/agent.jar", &paths);
    EXPECT_EQ(std::vector<std::string>(paths, paths + count), c.paths) << '"' << c.value << '"';
  }
}

// A plan whose JAR's attributes are already kept: the manifest is not read again (the JAR does not exist).
struct PlanCase {
  const char* name;
  int release;
  bool toolWrapper;
  // These are the attributes already kept; the planner uses them without opening kJar.
  JarAttributes attributes;
  // The expected VM options, in the order the plan holds them.
  std::vector<std::string> options;
  // The expected agent class after trimming, or null when no agent is planned.
  const char* agent;
};

// Copies the first numOptions option strings of the plan, in order, so they can be compared as one
// vector.
std::vector<std::string> Options(const LaunchPlan& plan) {
  std::vector<std::string> options;
  for (int i = 0; i < plan.numOptions; i++) options.push_back(plan.options[i].optionString);
  return options;
}

const char kJar[] = "/nonexistent/app.jar";

// Sets only the JAR and the four attributes the plan cases vary; the bootClassPath and Can-...
// fields are set by the callers that need them.
JarAttributes Kept(const char* opens, const char* exports, const char* native, const char* agent) {
  JarAttributes kept;
  kept.jar = kJar;
  kept.addOpens = opens;
  kept.addExports = exports;
  kept.enableNativeAccess = native;
  kept.launcherAgentClass = agent;
  return kept;
}

// The kept attributes of a JAR whose agent has one "Can-..." attribute.
JarAttributes Agent(const std::string& attribute, const char* value) {
  // An agent class is set because, without one, the Can-... attributes are never checked, and the
  // malformed values would not end the run.
  JarAttributes kept = Kept(nullptr, nullptr, nullptr, "app.Agent");
  if (attribute == "Can-Redefine-Classes") kept.canRedefineClasses = value;
  if (attribute == "Can-Retransform-Classes") kept.canRetransformClasses = value;
  if (attribute == "Can-Set-Native-Method-Prefix") kept.canSetNativeMethodPrefix = value;
  return kept;
}

// Each Add-Opens or Add-Exports entry becomes its own option with the target =ALL-UNNAMED, so two
// Add-Opens entries give two options. Release 16 keeps the opens but drops native access, and
// release 8 or a tool wrapper gets nothing and does not exit, even for malformed values.
const PlanCase kPlanCases[] = {
    {"every attribute on 25", 25, false,
     Kept("java.base/java.lang java.base/java.util", "java.base/sun.nio.ch", "ALL-UNNAMED", " app.Agent "),
     {"--add-opens=java.base/java.lang=ALL-UNNAMED", "--add-opens=java.base/java.util=ALL-UNNAMED",
      "--add-exports=java.base/sun.nio.ch=ALL-UNNAMED", "--enable-native-access=ALL-UNNAMED"},
     "app.Agent"},
    {"native access from 17 on", 17, false, Kept(nullptr, nullptr, "ALL-UNNAMED", nullptr),
     {"--enable-native-access=ALL-UNNAMED"}, nullptr},
    {"no native access before 17", 16, false, Kept("m/p", nullptr, "ALL-UNNAMED", nullptr),
     {"--add-opens=m/p=ALL-UNNAMED"}, nullptr},
    {"an empty list opens nothing", 25, false, Kept("  ", nullptr, nullptr, nullptr), {}, nullptr},
    {"nothing before modules", 8, false, Kept("m/p", "m/q", "ALL-UNNAMED", "app.Agent"), {}, nullptr},
    {"nothing for a tool wrapper", 25, true, Kept("m/p", "m/q", "ALL-UNNAMED", "app.Agent"), {}, nullptr},
    // A VM before modules ignores what it cannot take, malformed or not, as it always did.
    {"malformed before modules", 8, false, Kept("m", nullptr, "x", "a/b"), {}, nullptr},
};

// Names each parameterised run after its case instead of a byte dump.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class PlanAttributes : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanAttributes, GivesTheVmTheOptionsOfItsRelease) {
  const PlanCase& c = GetParam();
  LaunchPlan plan;
  plan.jarfile = const_cast<char*>(kJar);
  plan.jarAttributes = c.attributes;
  // The gate comes from the release and the tool-wrapper flag alone; PlanJarAttributes then
  // decides from it which options to add.
  ReleaseGate known = KnownByRelease(c.release, c.toolWrapper);
  PlanJarAttributes(&plan, known);
  EXPECT_EQ(Options(plan), c.options);
  // EXPECT_STREQ counts two null pointers as equal, so cases that expect no agent pass with a null
  // agentClass.
  EXPECT_STREQ(plan.launcherAgent.agentClass, c.agent);
}

// Makes one test per entry of kPlanCases.
INSTANTIATE_TEST_SUITE_P(Releases, PlanAttributes, testing::ValuesIn(kPlanCases));

// What the agent's manifest asks for reaches the plan; without an agent class the agent's attributes count for
// nothing, not even when malformed.
TEST(JarAttributes, LauncherAgentPlan) {
  struct Case {
    const char* name;
    const char* jar;
    const char *agent, *boot, *redefine, *retransform, *prefix;
    bool canRedefine, canRetransform, canPrefix;
    std::vector<std::string> bootClassPath;  // "@" stands for the current directory
  };
  for (const Case& c : std::vector<Case>{
           {"asks for nothing", kJar, "app.Agent", nullptr, nullptr, nullptr, nullptr, false, false, false, {}},
           {"asks for everything", kJar, "app.Agent", "lib/h.jar /x.jar", "true", "TRUE", " True ", true, true, true,
            {"/nonexistent/lib/h.jar", "/x.jar"}},
           {"says false", kJar, "app.Agent", nullptr, "false", "FALSE", "false", false, false, false, {}},
           {"each alone", kJar, "app.Agent", nullptr, nullptr, "true", nullptr, false, true, false, {}},
           {"a JAR named from the current directory", "app.jar", "app.Agent", "h.jar", nullptr, nullptr, nullptr,
            false, false, false, {"@/h.jar"}},
           {"no agent", kJar, nullptr, "h.jar", "yes", "true", "true", false, false, false, {}},
       }) {
    LaunchPlan plan;
    plan.jarfile = const_cast<char*>(c.jar);
    plan.jarAttributes = Kept(nullptr, nullptr, nullptr, c.agent);
    // The JAR is set after Kept so that the relative "app.jar" case can replace kJar.
    plan.jarAttributes.jar = c.jar;
    plan.jarAttributes.bootClassPath = c.boot;
    plan.jarAttributes.canRedefineClasses = c.redefine;
    plan.jarAttributes.canRetransformClasses = c.retransform;
    plan.jarAttributes.canSetNativeMethodPrefix = c.prefix;
    // Release 25 with no tool wrapper, so the gate lets the agent's attributes through.
    ReleaseGate known = KnownByRelease(25, false);
    PlanJarAttributes(&plan, known);
    const LauncherAgentPlan& agent = plan.launcherAgent;
    EXPECT_STREQ(agent.agentClass, c.agent) << c.name;
    EXPECT_EQ(agent.canRedefineClasses, c.canRedefine) << c.name;
    EXPECT_EQ(agent.canRetransformClasses, c.canRetransform) << c.name;
    EXPECT_EQ(agent.canSetNativeMethodPrefix, c.canPrefix) << c.name;
    // The plan resolves a relative JAR against the current directory, so that directory is read
    // here to build the expected paths.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::vector<std::string> expected;
    // For example, "@/h.jar" becomes the current directory followed by "/h.jar"; other paths are
    // used as they stand.
    for (const std::string& path : c.bootClassPath) expected.push_back(path[0] == '@' ? cwd + path.substr(1) : path);
    EXPECT_EQ(std::vector<std::string>(agent.bootClassPath, agent.bootClassPath + agent.bootClassPathCount), expected)
        << c.name;
  }
}

// The release is asked only for a JAR that has such an attribute; a run without a JAR reads no manifest.
TEST(JarAttributes, ReleaseAskedOnlyForAJarWithAttributes) {
  // The counter is static because readRelease takes a captureless lambda, which can reach only
  // static storage.
  static int asked;
  // Reset because a static value would carry over if the test were run again.
  asked = 0;
  ReleaseGate known = KnownByRelease(-1, false);
  // The comma expression counts the call and then reports release 25.
  known.readRelease = [](void*) { return ++asked, 25; };
  LaunchPlan plain;
  plain.jarfile = const_cast<char*>(kJar);
  plain.jarAttributes = Kept(nullptr, nullptr, nullptr, nullptr);
  // A JAR with none of the attributes must not cost a release lookup.
  PlanJarAttributes(&plain, known);
  LaunchPlan noJar;
  // A default plan names no JAR; the expectation below shows that no JAR attributes are recorded
  // for it.
  PlanJarAttributes(&noJar, known);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(noJar.jarAttributes.jar, nullptr);
  LaunchPlan opens;
  opens.jarfile = const_cast<char*>(kJar);
  opens.jarAttributes = Kept("m/p", nullptr, nullptr, nullptr);
  PlanJarAttributes(&opens, known);
  // One Add-Opens entry is enough to ask for the release, exactly once.
  EXPECT_EQ(asked, 1);
}

// Each malformed attribute ends the run with one line that names the JAR and the attribute.
TEST(JarAttributes, MalformedValueEndsTheRun) {
  struct Case {
    JarAttributes kept;
    const char* message;
  };
  // Each pattern is anchored at both ends around a single newline, so the error must be exactly
  // one line.
  for (const Case& c : std::vector<Case>{
           {Kept("java.base/java.lang java.base", nullptr, nullptr, nullptr),
            "^Error: the Add-Opens attribute of the manifest of /nonexistent/app.jar is malformed: \"java.base\" "
            "is not <module>/<package>\n$"},
           {Kept(nullptr, "m/p=other", nullptr, nullptr),
            "^Error: the Add-Exports attribute of the manifest of /nonexistent/app.jar is malformed: \"m/p=other\" "
            "is not <module>/<package>\n$"},
           {Kept(nullptr, nullptr, "java.base", nullptr),
            "^Error: the Enable-Native-Access attribute of the manifest of /nonexistent/app.jar is malformed: "
            "\"java.base\" is not ALL-UNNAMED\n$"},
           {Kept(nullptr, nullptr, nullptr, "app/Agent"),
            "^Error: the Launcher-Agent-Class attribute of the manifest of /nonexistent/app.jar is malformed: "
            "\"app/Agent\" is not a class name\n$"},
           {Agent("Can-Redefine-Classes", "yes"),
            "^Error: the Can-Redefine-Classes attribute of the manifest of /nonexistent/app.jar is malformed: "
            "\"yes\" is not true or false\n$"},
           {Agent("Can-Retransform-Classes", "true false"),
            "^Error: the Can-Retransform-Classes attribute of the manifest of /nonexistent/app.jar is malformed: "
            "\"true false\" is not true or false\n$"},
           {Agent("Can-Set-Native-Method-Prefix", ""),
            "^Error: the Can-Set-Native-Method-Prefix attribute of the manifest of /nonexistent/app.jar is "
            "malformed: \"\" is not true or false\n$"},
       }) {
    LaunchPlan plan;
    plan.jarfile = const_cast<char*>(kJar);
    plan.jarAttributes = c.kept;
    ReleaseGate known = KnownByRelease(25, false);
    // EXPECT_EXIT runs the call in a child process, checks for exit status 1, and matches the
    // message against what the child wrote to stderr.
    EXPECT_EXIT(PlanJarAttributes(&plan, known), testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
