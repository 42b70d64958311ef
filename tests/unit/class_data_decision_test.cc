// The class-data archive's decision over plain facts: a VM's release file, the run's VM options, the archive's
// name, and what to ask of the VM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_data_decision.h"
#include "vm_release.h"

namespace {

TEST(VmRelease, NameAndFeatureFromTheReleaseFile) {
  struct Case {
    std::string text;
    bool ok;
    std::string name;
    int feature;
  };
  for (const Case& c : std::vector<Case>{
           {"JAVA_VERSION=\"25.0.3\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\n", true, "25.0.3+9-LTS", 25},
           {"IMPLEMENTOR=\"Debian\"\nJAVA_RUNTIME_VERSION=\"17.0.15+6-Debian\"\nJAVA_VERSION=\"17.0.15\"", true,
            "17.0.15+6-Debian", 17},
           {"JAVA_VERSION=\"21\"\n", true, "21", 21},
           {"JAVA_VERSION=13.0.2\n", true, "13.0.2", 13},
           {"JAVA_VERSION=\"1.8.0_392\"\n", true, "1.8.0_392", 8},
           {"JAVA_VERSION=\"26-ea\"\nJAVA_RUNTIME_VERSION=\"\"\n", true, "26-ea", 26},
           {"JAVA_VERSION=\"17.0.15\"\r\n", true, "17.0.15", 17},
           {"JAVA_VERSIONS=\"17\"\nMY_JAVA_VERSION=\"17\"\n", false, "", 0},
           {"JAVA_VERSION=\"\"\n", false, "", 0},
           {"JAVA_VERSION=\"x17\"\n", false, "", 0},
           {"JAVA_VERSION", false, "", 0},
           {"", false, "", 0},
           {"JAVA_VERSION=\"17\"\nJAVA_RUNTIME_VERSION=\"" + std::string(200, '7') + "\"\n", false, "", 0},
       }) {
    char name[64] = "unchanged";
    int feature = 0;
    EXPECT_EQ(ParseVmRelease(c.text.data(), c.text.size(), name, sizeof name, &feature), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(feature, c.feature) << c.text;
  }
}

TEST(VmRelease, ModeByFeatureRelease) {
  const std::vector<std::pair<int, ArchiveMode>> cases = {
      {0, kArchiveUnsupported},  {8, kArchiveUnsupported},  {12, kArchiveUnsupported}, {13, kArchiveWriteAtExit},
      {18, kArchiveWriteAtExit}, {19, kArchiveAutomatic},   {25, kArchiveAutomatic}};
  for (const auto& [feature, mode] : cases) EXPECT_EQ(ArchiveModeOfRelease(feature), mode) << feature;
}

TEST(RunOptions, WhatEachMeansForAnArchive) {
  const std::vector<std::pair<std::string, ArchiveOptionKind>> cases = {
      {"-Xshare:off", kOptionSharing},
      {"-Xshare:auto", kOptionSharing},
      {"-XX:SharedArchiveFile=/x.jsa", kOptionSharing},
      {"-XX:ArchiveClassesAtExit=/x.jsa", kOptionSharing},
      {"-XX:+AutoCreateSharedArchive", kOptionSharing},
      {"-XX:-AutoCreateSharedArchive", kOptionSharing},
      {"-XX:AOTCache=app.aot", kOptionSharing},
      {"-XX:+RecordDynamicDumpInfo", kOptionSharing},
      {"-XX:SharedBaseAddress=0", kOptionSharing},
      {"--patch-module=java.base=/p", kOptionExcludes},
      {"--upgrade-module-path=/m", kOptionExcludes},
      {"--limit-modules=java.base", kOptionExcludes},
      {"-Djdk.module.patch.0=java.base=/p", kOptionExcludes},
      {"-Xbootclasspath/a:/lib", kOptionExcludes},
      {"-javaagent:/a.jar", kOptionExcludes},
      {"-agentlib:jdwp=server=y", kOptionExcludes},
      {"-agentpath:/lib/a.so", kOptionExcludes},
      {"-Xrunhprof", kOptionExcludes},
      {"-Djava.system.class.loader=a.L", kOptionExcludes},
      {"-XX:-UseCompressedClassPointers", kOptionExcludes},
      {"-XX:Flags=.hotspotrc", kOptionExcludes},
      {"-XX:VMOptionsFile=/o", kOptionExcludes},
      {"-Xlog", kOptionLogsSharing},
      {"-Xlog:", kOptionLogsSharing},
      {"-Xlog:cds", kOptionLogsSharing},
      {"-Xlog:class+load,cds+dynamic=debug", kOptionLogsSharing},
      {"-Xlog:aot", kOptionLogsSharing},
      {"-Xlog:all=warning:stderr", kOptionLogsSharing},
      {"-Xlog:gc*:file=all-cds.log", kOptionNeutral},
      {"-Xlogx", kOptionNeutral},
      {"-XX:+UseCompressedClassPointers", kOptionNeutral},
      {"-XX:+UseSerialGC", kOptionNeutral},
      {"-Xmx64g", kOptionNeutral},
      {"-Djava.class.path=/a.jar", kOptionNeutral},
      {"-Dshared.archive=x", kOptionNeutral},
      {"-verbose:class", kOptionNeutral},
  };
  for (const auto& [option, kind] : cases) EXPECT_EQ(ClassifyVmOption(option.c_str()), kind) << option;
}

TEST(ArchiveAction, ByModeLockValidityAndRoom) {
  struct Case {
    ArchiveMode mode;
    bool holder, valid, room;
    ArchiveAction action;
    std::string reason;
  };
  const std::string locked = "another run holds the archive's lock and no checked archive is there";
  const std::string full = "too little free space to write an archive";
  for (const Case& c : std::vector<Case>{
           {kArchiveUnsupported, true, true, true, kActionNone, "the VM's release keeps no dynamic class-data archive"},
           // The run that holds the lock lets the VM check, map and when needed replace the archive itself...
           {kArchiveAutomatic, true, true, true, kActionAutoCreate, ""},
           {kArchiveAutomatic, true, false, true, kActionAutoCreate, ""},
           // ...unless there is no room to replace it.
           {kArchiveAutomatic, true, true, false, kActionMap, ""},
           {kArchiveAutomatic, true, false, false, kActionNone, full},
           {kArchiveAutomatic, false, true, true, kActionMap, ""},
           {kArchiveAutomatic, false, false, true, kActionNone, locked},
           {kArchiveWriteAtExit, true, true, true, kActionMap, ""},
           {kArchiveWriteAtExit, true, false, true, kActionWriteAtExit, ""},
           {kArchiveWriteAtExit, true, false, false, kActionNone, full},
           {kArchiveWriteAtExit, false, true, false, kActionMap, ""},
           {kArchiveWriteAtExit, false, false, true, kActionNone, locked},
       }) {
    const char* reason = "unset";
    ArchiveAction action = ChooseArchiveAction(ArchiveState{c.mode, c.holder, c.valid, c.room}, &reason);
    std::string where = std::to_string(c.mode) + (c.holder ? " holder" : "") + (c.valid ? " valid" : "") +
                        (c.room ? " room" : "");
    EXPECT_EQ(action, c.action) << where;
    EXPECT_EQ(reason != nullptr ? reason : "", c.reason) << where;
  }
}

// A run whose facts all allow an archive: a VM 25 with its base archive, a trusted cache directory, the lock
// held, room, and a checked archive there.
ArchiveFacts Allowing() {
  ArchiveFacts facts;
  facts.gathered = kGatheredStore;
  facts.mode = kArchiveAutomatic;
  facts.feature = 25;
  facts.vmRelease = "25.0.3";
  facts.baseArchive = true;
  facts.holder = facts.valid = facts.room = true;
  facts.archivePath = "/c/a.jsa";
  facts.writtenPath = "/c/a.jsa.tmp";
  facts.checkedPath = "/proc/self/fd/3";
  return facts;
}

TEST(ArchiveDecision, ChecksInOrderAndAsksForMoreFactsOnlyWhileAnArchiveIsPossible) {
  struct Case {
    const char* name;
    void (*change)(ArchiveFacts*);
    bool needsMore;
    std::string reason;  // "" when an archive is used
    std::string detail;
  };
  const Case cases[] = {
      {"EverythingAllows", [](ArchiveFacts*) {}, false, "", ""},
      {"OnlyTheRunGathered", [](ArchiveFacts* f) { f->gathered = kGatheredRun; }, true, "", ""},
      {"OnlyTheVmGathered", [](ArchiveFacts* f) { f->gathered = kGatheredVm; }, true, "", ""},
      {"NoToolBeforeAllElse",
       [](ArchiveFacts* f) {
         f->runsTool = false;
         f->setId = true;
         f->culprit = "-Xshare:off";
         f->gathered = kGatheredRun;
       },
       false, "the run starts no tool", ""},
      {"SetIdBeforeOptions",
       [](ArchiveFacts* f) {
         f->setId = true;
         f->culprit = "-Xshare:off";
       },
       false, "the launcher runs set-user-ID or set-group-ID", ""},
      {"SharingOption",
       [](ArchiveFacts* f) {
         f->culprit = "-Xshare:off";
         f->culpritKind = kOptionSharing;
         f->gathered = kGatheredRun;
       },
       false, "the run has a class-data sharing option of its own", "-Xshare:off"},
      {"ExcludingOptionBeforeTheVm",
       [](ArchiveFacts* f) {
         f->culprit = "-javaagent:a.jar";
         f->culpritKind = kOptionExcludes;
         f->vmProblem = "the VM's installation has no release file";
       },
       false, "the run has an option under which the VM keeps no archive", "-javaagent:a.jar"},
      {"VmProblemBeforeItsRelease",
       [](ArchiveFacts* f) {
         f->vmProblem = "the VM's installation has no release file";
         f->vmDetail = "/vm/release";
         f->mode = kArchiveUnsupported;
       },
       false, "the VM's installation has no release file", "/vm/release"},
      {"ReleaseBeforeBaseArchive",
       [](ArchiveFacts* f) {
         f->mode = kArchiveUnsupported;
         f->vmRelease = "11.0.2";
         f->baseArchive = false;
       },
       false, "the VM's release keeps no dynamic class-data archive", "11.0.2"},
      {"BaseArchiveBeforeClassPath",
       [](ArchiveFacts* f) {
         f->baseArchive = false;
         f->baseArchivePath = "/vm/lib/server/classes.jsa";
         f->classPathProblem = "a class-path entry is too long";
       },
       false, "the VM has no base archive", "/vm/lib/server/classes.jsa"},
      {"ClassPathBeforeTheStore",
       [](ArchiveFacts* f) {
         f->classPathProblem = "a class-path entry is a directory with files, for which the VM writes no archive";
         f->classPathDetail = "classes";
         f->gathered = kGatheredVm;
       },
       false, "a class-path entry is a directory with files, for which the VM writes no archive", "classes"},
      {"StoreBeforeTheLock",
       [](ArchiveFacts* f) {
         f->storeProblem = "the directory belongs to another user";
         f->storeDetail = "/c";
         f->holder = false;
         f->valid = false;
       },
       false, "the directory belongs to another user", "/c"},
      {"LockedWithoutArchive",
       [](ArchiveFacts* f) {
         f->holder = false;
         f->valid = false;
         f->invalidReason = "no archive yet";
       },
       false, "another run holds the archive's lock and no checked archive is there", "no archive yet"},
      {"NoProcToHandTheArchiveOver",
       [](ArchiveFacts* f) {
         f->holder = false;
         f->checkedPath = nullptr;
       },
       false, "no /proc/self/fd to hand the checked archive to the VM", ""},
  };
  for (const Case& c : cases) {
    ArchiveFacts facts = Allowing();
    c.change(&facts);
    ArchiveDecision decision = DecideArchive(facts);
    EXPECT_EQ(decision.needsMoreFacts, c.needsMore) << c.name;
    EXPECT_EQ(decision.reason != nullptr ? decision.reason : "", c.reason) << c.name;
    EXPECT_EQ(decision.detail != nullptr ? decision.detail : "", c.detail) << c.name;
    EXPECT_EQ(decision.action == kActionNone, c.needsMore || !c.reason.empty()) << c.name;
  }
}

TEST(ArchiveDecision, VmOptionsOfEachActionWithTheLogSilencedAsTheReleaseAllows) {
  struct Case {
    const char* name;
    void (*change)(ArchiveFacts*);
    ArchiveAction action;
    std::vector<std::string> options;
    bool maps;
  };
  const Case cases[] = {
      {"AutoCreateMapsAValidArchive", [](ArchiveFacts*) {}, kActionAutoCreate,
       {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=/c/a.jsa", "-Xlog:cds*=off", "-Xlog:aot*=off"}, true},
      {"AutoCreateCreatesAMissingOne",
       [](ArchiveFacts* f) {
         f->valid = false;
         f->checkedPath = nullptr;
       },
       kActionAutoCreate,
       {"-XX:+AutoCreateSharedArchive", "-XX:SharedArchiveFile=/c/a.jsa", "-Xlog:cds*=off", "-Xlog:aot*=off"},
       false},
      {"OthersMapTheCheckedFile", [](ArchiveFacts* f) { f->holder = false; }, kActionMap,
       {"-XX:SharedArchiveFile=/proc/self/fd/3", "-Xlog:cds*=off", "-Xlog:aot*=off"}, true},
      {"Release17WritesAtExitWithoutTheAotTag",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->feature = 17;
         f->valid = false;
       },
       kActionWriteAtExit, {"-XX:ArchiveClassesAtExit=/c/a.jsa.tmp", "-Xlog:cds*=off"}, false},
      {"UsersOwnLogIsLeftAlone",
       [](ArchiveFacts* f) {
         f->userLogsSharing = true;
         f->holder = false;
       },
       kActionMap, {"-XX:SharedArchiveFile=/proc/self/fd/3"}, true},
  };
  for (const Case& c : cases) {
    ArchiveFacts facts = Allowing();
    c.change(&facts);
    ArchiveDecision decision = DecideArchive(facts);
    EXPECT_EQ(decision.action, c.action) << c.name;
    EXPECT_EQ(std::vector<std::string>(decision.vmOptions, decision.vmOptions + decision.vmOptionCount), c.options)
        << c.name;
    EXPECT_EQ(decision.maps, c.maps) << c.name;
  }
}

TEST(ArchiveName, PartsLimitedToPlainCharacters) {
  char name[256];
  ASSERT_TRUE(ArchiveFileName("mvn", "25.0.3+9-LTS", 0x3f9a2c1e, "4.2.0_03-b11", name, sizeof name));
  EXPECT_STREQ(name, "mvn-25.0.3+9-LTS-3f9a2c1e-4.2.0_03-b11.jsa");
  ASSERT_TRUE(ArchiveFileName("my tool", "17 (build/x)", 0x1a, "1:2", name, sizeof name));
  EXPECT_STREQ(name, "my_tool-17__build_x_-0000001a-1_2.jsa");
  ASSERT_TRUE(ArchiveFileName(std::string(100, 't').c_str(), "25", 0, "r", name, sizeof name));
  EXPECT_EQ(std::string(name), std::string(64, 't') + "-25-00000000-r.jsa");
  EXPECT_FALSE(ArchiveFileName("mvn", "25", 0, "r", name, 16));
}

TEST(ArchiveName, HashTellsVmLibraryAndClassPathApart) {
  uint32_t base = ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/a.jar");
  EXPECT_EQ(ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/a.jar"), base);
  EXPECT_NE(ArchiveKeyHash("/jvm2/lib/server/libjvm.so", "/opt/a.jar"), base);
  EXPECT_NE(ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/b.jar"), base);
  EXPECT_NE(ArchiveKeyHash("/a", "b"), ArchiveKeyHash("/ab", ""));
}

}  // namespace
