// The class-data archive's decision over plain facts: a VM's release file, the run's VM options, the archive's
// name, and what to ask of the VM.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "class_data_decision.h"
#include "vm_release.h"

namespace {

// Each case gives release-file text, whether ParseVmRelease accepts it, and the expected name and
// feature release. The cases show a non-empty JAVA_RUNTIME_VERSION chosen over JAVA_VERSION in
// either order, an empty one ignored, quotes optional, "1.8.0_392" giving feature 8, and a
// trailing CR dropped.
TEST(VmRelease, NameAndFeatureFromTheReleaseFile) {
  struct Case {
    std::string text;
    bool ok;
    std::string name;
    int feature;
  };
  // Keys must match whole, so "JAVA_VERSIONS" and "MY_JAVA_VERSION" are rejected; the
  // 200-character runtime version fails because it cannot fit the 64-byte buffer below, and the
  // parser does not fall back to JAVA_VERSION.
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
    // sizeof name passes 64, the capacity the parser must respect.
    EXPECT_EQ(ParseVmRelease(c.text.data(), c.text.size(), name, sizeof name, &feature), c.ok) << c.text;
    // On failure neither name nor feature is compared, so the test sets no rule for what they hold
    // then.
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(feature, c.feature) << c.text;
  }
}

// The boundaries are tested on both sides: 12 is unsupported and 13 writes at exit, 24 writes at
// exit and 25 uses the AOT cache.
TEST(VmRelease, ModeByFeatureRelease) {
  const std::vector<std::pair<int, ArchiveMode>> cases = {
      {0, kArchiveUnsupported},  {8, kArchiveUnsupported},  {12, kArchiveUnsupported}, {13, kArchiveWriteAtExit},
      {19, kArchiveWriteAtExit}, {24, kArchiveWriteAtExit}, {25, kArchiveAotCache},    {26, kArchiveAotCache}};
  for (const auto& [feature, mode] : cases) EXPECT_EQ(ArchiveModeOfRelease(feature), mode) << feature;
  EXPECT_STREQ(ArchiveExtension(kArchiveWriteAtExit), ".jsa");
  EXPECT_STREQ(ArchiveExtension(kArchiveAotCache), ".aot");
}

// Five kinds: options that set up class-data sharing themselves, options under which the VM keeps
// no archive, log selections that would show the archive's messages, options that change what an
// archive must match, and neutral ones.
TEST(RunOptions, WhatEachMeansForAnArchive) {
  const std::vector<std::pair<std::string, ArchiveOptionKind>> cases = {
      {"-Xshare:off", kOptionSharing},
      {"-Xshare:auto", kOptionSharing},
      {"-XX:SharedArchiveFile=/x.jsa", kOptionSharing},
      {"-XX:ArchiveClassesAtExit=/x.jsa", kOptionSharing},
      {"-XX:+AutoCreateSharedArchive", kOptionSharing},
      {"-XX:-AutoCreateSharedArchive", kOptionSharing},
      {"-XX:AOTCache=app.aot", kOptionSharing},
      {"-XX:AOTMode=record", kOptionSharing},
      {"-XX:+RecordDynamicDumpInfo", kOptionSharing},
      {"-XX:SharedBaseAddress=0", kOptionSharing},
      {"-XX:+PrintSharedArchiveAndExit", kOptionSharing},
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
      {"-XX:ObjectAlignmentInBytes=16", kOptionExcludes},
      {"-XX:Flags=.hotspotrc", kOptionExcludes},
      {"-XX:VMOptionsFile=/o", kOptionExcludes},
      {"-Xlog:cds", kOptionLogsSharing},
      {"-Xlog:class+load,cds+dynamic=debug", kOptionLogsSharing},
      {"-Xlog:aot", kOptionLogsSharing},
      {"-Xlog:cds*=info:stderr", kOptionLogsSharing},
      // Everything at some level takes in the archive's messages, and so may a wildcard ("class*" takes in
      // "cds+class" and "aot+class").
      {"-Xlog", kOptionLogsSharing},
      {"-Xlog:", kOptionLogsSharing},
      {"-Xlog::file=x.log", kOptionLogsSharing},
      {"-Xlog:all=warning:stderr", kOptionLogsSharing},
      {"-Xlog:all=error", kOptionLogsSharing},
      {"-Xlog:gc,all=warning:file=w.log:none", kOptionLogsSharing},
      {"-Xlog:class*=debug", kOptionLogsSharing},
      {"-Xlog:gc*:file=all-cds.log", kOptionLogsSharing},
      // What leaves them out.
      {"-Xlog:disable", kOptionNeutral},
      {"-Xlog:help", kOptionNeutral},
      {"-Xlog:all=off", kOptionNeutral},
      {"-Xlog:cds*=off:stderr", kOptionNeutral},
      {"-Xlog:gc:file=all-cds.log", kOptionNeutral},
      {"-Xlog:class+load=info,gc+heap=debug:stderr", kOptionNeutral},
      {"-Xlog:async", kOptionNeutral},
      {"-Xlog:cdsx", kOptionNeutral},
      {"-Xlogx", kOptionNeutral},
      {"-Xmx64g", kOptionShapes},
      {"-XX:MaxHeapSize=40g", kOptionShapes},
      {"-XX:MaxRAMPercentage=90", kOptionShapes},
      {"-XX:-UseCompressedOops", kOptionShapes},
      {"-XX:+UseZGC", kOptionShapes},
      {"-XX:+UseSerialGC", kOptionShapes},
      {"-XX:-CompactStrings", kOptionShapes},
      {"--add-modules=java.sql", kOptionShapes},
      {"-XX:+PrintFlagsFinal", kOptionNeutral},
      {"-XX:+PrintCompilation", kOptionNeutral},
      {"-XX:-PrintWarnings", kOptionNeutral},
      {"-XX:+UseGCOverheadLimit", kOptionNeutral},
      {"-XX:+UseCompressedClassPointers", kOptionNeutral},
      {"-XX:TieredStopAtLevel=1", kOptionNeutral},
      {"-Xms64m", kOptionNeutral},
      {"-Djava.class.path=/a.jar", kOptionNeutral},
      {"-Dshared.archive=x", kOptionNeutral},
      {"-verbose:class", kOptionNeutral},
  };
  // Each option is passed as a C string, just as it would come from a command line.
  for (const auto& [option, kind] : cases) EXPECT_EQ(ClassifyVmOption(option.c_str()), kind) << option;
}

// Any -Xmx value counts, even 1g, while -Xms never does, however large.
TEST(RunOptions, ThoseThatMayTurnCompressedPointersOff) {
  for (const char* option : {"-XX:-UseCompressedOops", "-Xmx40g", "-Xmx1g", "-XX:MaxHeapSize=40g",
                             "-XX:MaxRAM=200g", "-XX:+UseZGC"})
    EXPECT_TRUE(MayTurnCompressedOopsOff(option)) << option;
  for (const char* option : {"-XX:+UseCompressedOops", "-XX:+UseG1GC", "-Xms40g", "-Xss1m"})
    EXPECT_FALSE(MayTurnCompressedOopsOff(option)) << option;
}

// The heap the run's options give the VM: the last valid -Xmx or -XX:MaxHeapSize; a -XX:MaxRAM option makes the
// default heap depend on another memory size.
TEST(RunOptions, HeapSizeForTheAddressSpaceLimit) {
  struct Case {
    std::vector<const char*> options;
    unsigned long long maxHeap;
    bool byMemory;
  };
  // Traced: "-Xmx2g" then "-XX:MaxHeapSize=512m" gives 512 MiB as the later one wins; "-Xmxlots"
  // is not valid and leaves 3 GiB standing; -Xms is not read as a maximum; a MaxRAMPercentage
  // option leaves maxHeap at 0 but sets heapByMemory.
  for (const Case& c : std::vector<Case>{
           {{}, 0, false},
           {{"-Xmx2g"}, 2 * kGiB, false},
           {{"-Xmx2g", "-XX:MaxHeapSize=512m"}, 512ULL << 20, false},
           {{"-Xmx3g", "-Xmxlots", "-Xms8g"}, 3 * kGiB, false},
           {{"-XX:MaxRAMPercentage=90"}, 0, true},
       }) {
    ArchiveFacts facts;
    // ScanVmOption adds to the same facts option by option, in command-line order, which is what
    // makes the last valid option win.
    for (const char* option : c.options) ScanVmOption(option, &facts);
    EXPECT_EQ(facts.maxHeap, c.maxHeap) << c.options.size();
    EXPECT_EQ(facts.heapByMemory, c.byMemory) << c.options.size();
  }
}

// Measured with Maven on a machine of 24 GiB, whose VMs choose a heap of 6 GiB: VM 25 recorded under 13 GiB of
// address space and not under 12 (with -Xmx1g under 8 and not under 7), VM 17 wrote its archive under 6 GiB
// (with -Xmx1g under 4); the launcher keeps 1 GiB to spare.
TEST(ArchiveLimits, AddressSpaceForTheHeapAndWhatTheVmMakes) {
  // The physical memory size given for every case, from which the VM would pick its default heap.
  const unsigned long long physical = 24 * kGiB;
  struct Case {
    ArchiveMode mode;
    unsigned long long limit, maxHeap;
    bool byMemory, suffices;
  };
  // Each pair brackets one threshold by a GiB or two, so a rule that moves a threshold fails one
  // case of the pair: AOT cache with the default heap fails at 12 and passes at 14, with -Xmx1g
  // fails at 8 and passes at 9, with a heap set by memory fails at 30 and passes at 32.
  for (const Case& c : std::vector<Case>{
           {kArchiveAotCache, 12 * kGiB, 0, false, false},
           {kArchiveAotCache, 14 * kGiB, 0, false, true},
           {kArchiveAotCache, 8 * kGiB, kGiB, false, false},
           {kArchiveAotCache, 9 * kGiB, kGiB, false, true},
           {kArchiveAotCache, 30 * kGiB, 0, true, false},
           {kArchiveAotCache, 32 * kGiB, 0, true, true},
           // A heap larger than the limit.
           {kArchiveAotCache, 2 * kGiB, 40 * kGiB, false, false},
           // The VM cuts its default heap to half the limit.
           {kArchiveWriteAtExit, 6 * kGiB, 0, false, false},
           {kArchiveWriteAtExit, 8 * kGiB, 0, false, true},
           {kArchiveWriteAtExit, 4 * kGiB, kGiB, false, false},
           {kArchiveWriteAtExit, 5 * kGiB, kGiB, false, true},
       }) {
    // The message shows the mode as a number and the sizes in whole GiB, shifting by 30.
    EXPECT_EQ(AddressSpaceSuffices(c.mode, c.limit, c.maxHeap, c.byMemory, physical), c.suffices)
        << c.mode << " " << (c.limit >> 30) << " GiB, heap " << (c.maxHeap >> 30) << " GiB";
  }
}

// The cases show the rules: an unsupported mode does nothing with a reason; a valid archive is
// mapped unless the holder finds it stale and nothing refuses; creation takes the mode's own
// action; a non-holder without a valid archive gets the lock reason; and a refusal with no valid
// archive becomes the reason.
TEST(ArchiveAction, ByModeLockValidityStalenessAndRefusal) {
  struct Case {
    ArchiveMode mode;
    bool holder, valid, stale;
    const char* refusal;
    ArchiveAction action;
    std::string reason;
  };
  const char* full = "too little free space to write an archive";
  const std::string locked = "another run holds the archive's lock and no checked archive is there";
  for (const Case& c : std::vector<Case>{
           {kArchiveUnsupported, true, true, false, nullptr, kActionNone, "the VM's release keeps no class-data archive"},
           // A checked archive is only mapped, also by the run that may write.
           {kArchiveAotCache, true, true, false, nullptr, kActionMap, ""},
           {kArchiveWriteAtExit, true, true, false, nullptr, kActionMap, ""},
           {kArchiveAotCache, false, true, false, nullptr, kActionMap, ""},
           // Only the run that holds the lock creates one, each mode its own way...
           {kArchiveAotCache, true, false, false, nullptr, kActionRecord, ""},
           {kArchiveWriteAtExit, true, false, false, nullptr, kActionWriteAtExit, ""},
           {kArchiveAotCache, false, false, false, nullptr, kActionNone, locked},
           // ...and replaces a stale one when it may...
           {kArchiveAotCache, true, true, true, nullptr, kActionRecord, ""},
           {kArchiveWriteAtExit, true, true, true, nullptr, kActionWriteAtExit, ""},
           // ...and maps it meanwhile.
           {kArchiveWriteAtExit, true, true, true, full, kActionMap, ""},
           {kArchiveAotCache, false, true, true, nullptr, kActionMap, ""},
           {kArchiveWriteAtExit, true, false, false, full, kActionNone, full},
       }) {
    // The reason starts as "unset", so a call that leaves it untouched fails the cases expecting
    // no reason.
    Refusal why{"unset", "unset"};
    ArchiveState state{c.mode, c.holder, c.valid, c.stale, Refusal{c.refusal, nullptr}};
    ArchiveAction action = ChooseArchiveAction(state, &why);
    std::string where = std::to_string(c.mode) + (c.holder ? " holder" : "") + (c.valid ? " valid" : "") +
                        (c.stale ? " stale" : "") + (c.refusal != nullptr ? " refused" : "");
    EXPECT_EQ(action, c.action) << where;
    // A null reason is compared as the empty string, which the map and create cases expect.
    EXPECT_EQ(why.reason != nullptr ? why.reason : "", c.reason) << where;
  }
}

// A run whose facts all allow an archive: a VM 25, a trusted cache directory, the lock held, a checked archive
// there, the memory files made.
ArchiveFacts Allowing() {
  // Each DecideArchive case starts from these facts and changes only a few, so the outcome shows
  // which check is made first and what the decision asks of the VM.
  ArchiveFacts facts;
  facts.gathered = kGatheredPrepared;
  facts.mode = kArchiveAotCache;
  facts.feature = 25;
  facts.vmRelease = "25.0.3";
  facts.baseArchive = true;
  facts.holder = facts.valid = true;
  facts.archivePath = "/c/a.aot";
  // These paths come back verbatim in the VM options: fd 3 as the archive to map, fd 5 as the
  // archive to write at exit, fd 6 as the recording's configuration, and fd 4 as the log of loaded
  // classes.
  facts.checkedPath = "/proc/self/fd/3";
  facts.writtenPath = "/proc/self/fd/5";
  facts.configPath = "/proc/self/fd/6";
  facts.logPath = "/proc/self/fd/4";
  return facts;
}

// Several cases set two faults at once, so the expected reason names the check that must come
// first: no tool, set-ID, closed stream, run option, VM problem, release, base archive, class
// path, store, lock, then creation refusals and the run's own log.
TEST(ArchiveDecision, ChecksInOrderAndAsksForMoreFactsOnlyWhileAnArchiveIsPossible) {
  struct Case {
    const char* name;
    void (*change)(ArchiveFacts*);
    bool needsMore;
    ArchiveAction action;
    std::string reason;  // "" when an archive is used
    std::string detail;
  };
  // needsMoreFacts is true only while later facts could still change the outcome; once a refusal
  // is found the decision is final even if gathering stopped early.
  const Case cases[] = {
      {"EverythingAllows", [](ArchiveFacts*) {}, false, kActionMap, "", ""},
      {"OnlyTheRunGathered", [](ArchiveFacts* f) { f->gathered = kGatheredRun; }, true, kActionNone, "", ""},
      {"OnlyTheVmGathered", [](ArchiveFacts* f) { f->gathered = kGatheredVm; }, true, kActionNone, "", ""},
      // The run that holds the lock makes its memory files, for the action it is to take...
      {"StoreGatheredByTheHolder", [](ArchiveFacts* f) { f->gathered = kGatheredStore; }, true, kActionMap, "", ""},
      {"StoreGatheredByTheHolderThatCreates",
       [](ArchiveFacts* f) {
         f->gathered = kGatheredStore;
         f->valid = false;
       },
       true, kActionRecord, "", ""},
      // ...another run needs none.
      {"StoreGatheredByAnotherRun",
       [](ArchiveFacts* f) {
         f->gathered = kGatheredStore;
         f->holder = false;
       },
       false, kActionMap, "", ""},
      {"NoToolBeforeAllElse",
       [](ArchiveFacts* f) {
         // Only the run's facts are gathered, yet a refusal is found and no more facts are asked
         // for.
         f->runsTool = false;
         f->setId = true;
         f->culprit = "-Xshare:off";
         f->gathered = kGatheredRun;
       },
       false, kActionNone, "the run starts no tool", ""},
      {"SetIdBeforeStreams",
       [](ArchiveFacts* f) {
         f->setId = true;
         f->streamsOpen = false;
       },
       false, kActionNone, "the launcher runs set-user-ID or set-group-ID", ""},
      {"ClosedStreamBeforeOptions",
       [](ArchiveFacts* f) {
         f->streamsOpen = false;
         f->culprit = "-Xshare:off";
       },
       false, kActionNone, "a standard stream is closed, and the VM would open the archive's files in its place", ""},
      {"SharingOption",
       [](ArchiveFacts* f) {
         f->culprit = "-Xshare:off";
         f->culpritKind = kOptionSharing;
         f->gathered = kGatheredRun;
       },
       false, kActionNone, "the run has a class-data sharing option of its own", "-Xshare:off"},
      {"ExcludingOptionBeforeTheVm",
       [](ArchiveFacts* f) {
         f->culprit = "-javaagent:a.jar";
         f->culpritKind = kOptionExcludes;
         // An excluding option is reported ahead of a problem with the VM's installation.
         f->vmProblem = "the VM's installation has no release file";
       },
       false, kActionNone, "the run has an option under which the VM keeps no archive", "-javaagent:a.jar"},
      {"VmProblemBeforeItsRelease",
       [](ArchiveFacts* f) {
         f->vmProblem = "the VM's installation has no release file";
         f->vmDetail = "/vm/release";
         // The VM problem is reported with its own detail ahead of an unsupported mode.
         f->mode = kArchiveUnsupported;
       },
       false, kActionNone, "the VM's installation has no release file", "/vm/release"},
      {"ReleaseBeforeBaseArchive",
       [](ArchiveFacts* f) {
         f->mode = kArchiveUnsupported;
         // The release is given as detail, so the message names the VM's version string.
         f->vmRelease = "11.0.2";
         f->baseArchive = false;
       },
       false, kActionNone, "the VM's release keeps no class-data archive", "11.0.2"},
      {"BaseArchiveOfAVmThatWritesAtExitBeforeClassPath",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->baseArchive = false;
         // A base archive is required only when writing at exit; the next case shows the AOT cache
         // mapped without one.
         f->baseArchivePath = "/vm/lib/server/classes_nocoops.jsa";
         f->classPathProblem = "a class-path entry is too long";
       },
       false, kActionNone, "the VM has no base archive", "/vm/lib/server/classes_nocoops.jsa"},
      // The cache stands on its own.
      {"NoBaseArchiveNeededForTheCache", [](ArchiveFacts* f) { f->baseArchive = false; }, false, kActionMap, "", ""},
      {"ClassPathBeforeTheStore",
       [](ArchiveFacts* f) {
         f->classPathProblem = "a class-path entry is a directory with files, for which the VM writes no archive";
         f->classPathDetail = "classes";
         // Only the VM's facts are gathered, and the class-path problem ends the decision before
         // any store facts.
         f->gathered = kGatheredVm;
       },
       false, kActionNone, "a class-path entry is a directory with files, for which the VM writes no archive",
       "classes"},
      {"StoreBeforeTheLock",
       [](ArchiveFacts* f) {
         f->storeProblem = "the directory belongs to another user";
         f->storeDetail = "/c";
         // The store's problem is reported ahead of the lock's.
         f->lockProblem = "the archive's lock file cannot be opened";
       },
       false, kActionNone, "the directory belongs to another user", "/c"},
      {"LockFileUnopenedIsNotALockHeldElsewhere",
       [](ArchiveFacts* f) {
         f->lockProblem = "the archive's lock file cannot be opened";
         f->lockDetail = "/c/a.aot.lock: Read-only file system";
         // A lock file that could not be opened is reported as such, not as a lock another run
         // holds, even though the run is no holder.
         f->holder = false;
       },
       false, kActionNone, "the archive's lock file cannot be opened", "/c/a.aot.lock: Read-only file system"},
      {"LockedWithoutArchive",
       [](ArchiveFacts* f) {
         f->holder = false;
         f->valid = false;
         // Why the archive is not valid becomes the detail of the lock reason.
         f->invalidReason = "no archive yet";
       },
       false, kActionNone, "another run holds the archive's lock and no checked archive is there", "no archive yet"},
      {"CreationRuledOutBeforeBackingOff",
       [](ArchiveFacts* f) {
         f->valid = false;
         f->invalidReason = "no archive yet";
         // A creation refusal is reported ahead of backing off, and the detail stays the invalid
         // reason, not the refusal's own detail.
         f->cannotCreate = Refusal{"too little free space to write an archive", nullptr};
         f->backingOff = Refusal{"no new attempt before a day has passed", "2 attempts"};
       },
       false, kActionNone, "too little free space to write an archive", "no archive yet"},
      {"OwnLogOfTheArchiveMakesNone",
       [](ArchiveFacts* f) {
         f->valid = false;
         f->invalidReason = "no archive yet";
         // A log that would show the archive's messages stops only its making; the stale cases
         // below are still mapped.
         f->logger = "-Xlog:all=warning";
       },
       false, kActionNone, "the run's own log would show the messages of the archive's making", "-Xlog:all=warning"},
      {"OwnLogOfTheArchiveMakesNoneAtExit",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->feature = 17;
         f->valid = false;
         f->logger = "-Xlog:all=warning:file=w.log";
       },
       false, kActionNone, "the run's own log would show the messages of the archive's making",
       "-Xlog:all=warning:file=w.log"},
      {"OwnLogStillMapsAStaleArchive",
       [](ArchiveFacts* f) {
         f->stale = true;
         f->logger = "-Xlog:cds";
       },
       false, kActionMap, "", ""},
      {"FilesNotMadeStillMapsAStaleArchive",
       [](ArchiveFacts* f) {
         f->stale = true;
         f->cannotPrepare = Refusal{"the archive's files cannot be made", "/c/a.aot.tmp: No space left on device"};
       },
       false, kActionMap, "", ""},
      {"NoProcToHandTheArchiveOver",
       [](ArchiveFacts* f) {
         f->holder = false;
         // Without a checked path the archive cannot be handed to the VM, and the reason has no
         // detail.
         f->checkedPath = nullptr;
       },
       false, kActionNone, "no /proc/self/fd to hand the checked archive to the VM", ""},
  };
  for (const Case& c : cases) {
    ArchiveFacts facts = Allowing();
    c.change(&facts);
    ArchiveDecision decision = DecideArchive(facts);
    EXPECT_EQ(decision.needsMoreFacts, c.needsMore) << c.name;
    EXPECT_EQ(decision.action, c.action) << c.name;
    EXPECT_EQ(decision.reason != nullptr ? decision.reason : "", c.reason) << c.name;
    EXPECT_EQ(decision.detail != nullptr ? decision.detail : "", c.detail) << c.name;
  }
}

// The expected lists show that an AOT-cache run silences the cds and aot tags, each for the
// default output and stderr, while releases 17 and 21 silence only cds; a run with its own log of
// those messages gets no silencing; and only a holder with a log path adds the measuring option
// last.
TEST(ArchiveDecision, VmOptionsOfEachActionWithTheLogSilencedAsTheReleaseAllows) {
  struct Case {
    const char* name;
    void (*change)(ArchiveFacts*);
    ArchiveAction action;
    std::vector<std::string> options;
  };
  const std::vector<std::string> silence25 = {"-Xlog:cds*=off", "-Xlog:cds*=off:stderr", "-Xlog:aot*=off",
                                              "-Xlog:aot*=off:stderr"};
  // Appends `then` to a copy of `first`, so the cases can build their expected lists in order.
  auto with = [](std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  };
  // Logs each class load at info level to descriptor 4 without decorations and without rotating
  // the file; the holder's runs read it back to judge the archive.
  const std::string measure = "-Xlog:class+load=info:file=/proc/self/fd/4:none:filecount=0";
  const Case cases[] = {
      {"HolderMapsTheCacheAndMeasures", [](ArchiveFacts*) {}, kActionMap,
       with(with({"-XX:AOTCache=/proc/self/fd/3"}, silence25), {measure})},
      {"OthersOnlyMap", [](ArchiveFacts* f) { f->holder = false; }, kActionMap,
       with({"-XX:AOTCache=/proc/self/fd/3"}, silence25)},
      {"HolderWithoutLogOnlyMaps", [](ArchiveFacts* f) { f->logPath = nullptr; }, kActionMap,
       with({"-XX:AOTCache=/proc/self/fd/3"}, silence25)},
      {"Recording", [](ArchiveFacts* f) { f->valid = false; }, kActionRecord,
       with(with({"-XX:AOTMode=record", "-XX:AOTConfiguration=/proc/self/fd/6"}, silence25), {measure})},
      {"Release17MapsADynamicArchive",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->feature = 17;
         f->holder = false;
       },
       kActionMap, {"-XX:SharedArchiveFile=/proc/self/fd/3", "-Xlog:cds*=off", "-Xlog:cds*=off:stderr"}},
      {"Release17WritesIntoMemoryAtExit",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->feature = 17;
         f->valid = false;
       },
       kActionWriteAtExit,
       {"-XX:ArchiveClassesAtExit=/proc/self/fd/5", "-Xlog:cds*=off", "-Xlog:cds*=off:stderr", measure}},
      {"Release21HasNoAotLogTag",
       [](ArchiveFacts* f) {
         f->mode = kArchiveWriteAtExit;
         f->feature = 21;
         f->holder = false;
       },
       kActionMap, {"-XX:SharedArchiveFile=/proc/self/fd/3", "-Xlog:cds*=off", "-Xlog:cds*=off:stderr"}},
      {"UsersOwnLogIsLeftAlone",
       [](ArchiveFacts* f) {
         f->logger = "-Xlog:cds";
         f->holder = false;
       },
       kActionMap, {"-XX:AOTCache=/proc/self/fd/3"}},
  };
  for (const Case& c : cases) {
    ArchiveFacts facts = Allowing();
    c.change(&facts);
    ArchiveDecision decision = DecideArchive(facts);
    EXPECT_EQ(decision.action, c.action) << c.name;
    // The decision holds its options as a pointer and a count, compared here as one list.
    EXPECT_EQ(std::vector<std::string>(decision.vmOptions, decision.vmOptions + decision.vmOptionCount), c.options)
        << c.name;
    // measures must be true exactly when the measuring option is among the expected ones.
    EXPECT_EQ(decision.measures, std::find(c.options.begin(), c.options.end(), measure) != c.options.end())
        << c.name;
  }
}

// Arguments are exit status, classes loaded, classes taken from the archive, and classes the
// archive was made from. A nonzero status or no loaded classes gives unknown, any loaded classes
// with none shared gives useless, and 3464 against 2400 loaded, over an archive made from 1200,
// brackets the point where it counts as small.
TEST(ArchiveVerdict, FromTheClassesARunLoadedAndWhereFrom) {
  struct Case {
    int status;
    long loaded, shared, madeWith;
    ArchiveVerdict verdict;
  };
  for (const Case& c : std::vector<Case>{
           {0, 3464, 3293, 3768, kVerdictUseful},
           {0, 3265, 1679, 3265, kVerdictUseful},
           // The VM refused the archive: another layout, a switched JAR.
           {0, 3586, 0, 3768, kVerdictUseless},
           // Made by a short run (--version), mapped by the real work.
           {0, 3464, 700, 1200, kVerdictSmall},
           {0, 2400, 700, 1200, kVerdictUseful},
           // Nothing to learn from a run that did not end normally, or logged nothing.
           {1, 3586, 0, 3768, kVerdictUnknown},
           {143, 500, 0, 3768, kVerdictUnknown},
           {0, 0, 0, 3768, kVerdictUnknown},
           // A stamp that does not tell the classes judges usefulness only.
           {0, 3464, 10, 0, kVerdictUseful},
       }) {
    EXPECT_EQ(JudgeMappedArchive(c.status, c.loaded, c.shared, c.madeWith), c.verdict)
        << c.status << " " << c.loaded << " " << c.shared << " " << c.madeWith;
  }
}

// BackingOff is true only with two or more attempts, the same key as madeFrom, and a last attempt
// less than a day old: 86,399 seconds backs off, exactly 86,400 does not, and a last attempt later
// than now never does.
TEST(AttemptBackoff, AfterTwoAttemptsForADayUnlessTheVmOrClassPathChanged) {
  const long long now = 1797200000;
  const long long day = 24 * 60 * 60;
  struct Case {
    int attempts;
    long long last;
    uint64_t madeFrom;
    bool backsOff;
  };
  for (const Case& c : std::vector<Case>{
           {0, 0, 0, false},
           {1, now - 10, 7, false},
           {2, now - 10, 7, true},
           {5, now - day + 1, 7, true},
           {2, now - day, 7, false},
           {2, now - 10, 8, false},
           // A last attempt dated ahead of the clock (the clock was set back) has expired.
           {2, now + 10, 7, false},
           {2, now + 2 * day, 7, false},
       }) {
    AttemptRecord record;
    record.attempts = c.attempts;
    record.last = c.last;
    record.madeFrom = c.madeFrom;
    EXPECT_EQ(BackingOff(record, 7, now), c.backsOff) << c.attempts << " " << now - c.last << " " << c.madeFrom;
  }
  AttemptRecord failed;
  failed.attempts = 1;
  failed.madeFrom = 7;
  failed.outcome = kOutcomeFailed;
  failed.status = 1;
  // Starting again raises the count from 1 to 2, stamps now, and resets the outcome and status; a
  // different key restarts the count at 1.
  AttemptRecord again = BeginAttempt(failed, 7, now);
  EXPECT_EQ(again.attempts, 2);
  EXPECT_EQ(again.last, now);
  EXPECT_EQ(again.outcome, kOutcomeStarted);
  EXPECT_EQ(again.status, 0);
  failed.mapped = 40;
  EXPECT_EQ(BeginAttempt(failed, 7, now).mapped, 0) << "a new archive has not been mapped yet";
  EXPECT_EQ(BeginAttempt(failed, 8, now).attempts, 1) << "another VM or class path starts the count anew";
}

// TakeVerdict returns whether the record changed: useful clears the count unless the archive was
// marked small, small and useless keep the count, and unknown changes nothing.
TEST(AttemptBackoff, VerdictsOnTheMappedArchive) {
  struct Case {
    const char* name;
    AttemptOutcome before;
    int attemptsBefore;
    ArchiveVerdict verdict;
    bool written;
    AttemptOutcome after;
    int attemptsAfter;
  };
  for (const Case& c : std::vector<Case>{
           {"UsefulEndsTheCount", kOutcomeCreated, 2, kVerdictUseful, true, kOutcomeUseful, 0},
           {"UsefulAgainWritesNothing", kOutcomeUseful, 0, kVerdictUseful, false, kOutcomeUseful, 0},
           // A short run that finds a small archive useful does not clear the mark: only its replacement does.
           {"UsefulToAShortRunStaysSmall", kOutcomeSmall, 2, kVerdictUseful, false, kOutcomeSmall, 2},
           {"SmallKeepsTheCount", kOutcomeUseful, 0, kVerdictSmall, true, kOutcomeSmall, 0},
           {"SmallAgainWritesNothing", kOutcomeSmall, 1, kVerdictSmall, false, kOutcomeSmall, 1},
           {"Useless", kOutcomeCreated, 1, kVerdictUseless, true, kOutcomeUseless, 1},
           {"UnknownWritesNothing", kOutcomeCreated, 1, kVerdictUnknown, false, kOutcomeCreated, 1},
       }) {
    AttemptRecord record;
    record.outcome = c.before;
    record.attempts = c.attemptsBefore;
    EXPECT_EQ(TakeVerdict(c.verdict, &record), c.written) << c.name;
    EXPECT_EQ(record.outcome, c.after) << c.name;
    EXPECT_EQ(record.attempts, c.attemptsAfter) << c.name;
  }
}

// The runs that map an archive holding the lock, counted from 0 since it was made: which of them judge it.
TEST(AttemptBackoff, TheFirstTwoMappingRunsJudgeTheArchiveThenEverySixteenth) {
  std::vector<long> judged;
  for (long mapped = 0; mapped <= 48; mapped++) {
    AttemptRecord record;
    record.mapped = mapped;
    if (JudgeDue(record)) judged.push_back(mapped);
  }
  EXPECT_EQ(judged, (std::vector<long>{0, 1, 16, 32, 48}));
}

// Parts are joined by "-", with the hash as eight lowercase hex digits; space, parentheses, "/"
// and ":" become "_" while "+", ".", "_" and "-" stay. The tool name is cut to 64 characters, and
// "mvn-25-00000000-r.jsa" needs 21 characters plus its terminator, so a 16-byte buffer fails.
TEST(ArchiveName, PartsLimitedToPlainCharacters) {
  char name[256];
  ASSERT_TRUE(ArchiveFileName("mvn", "25.0.3+9-LTS", 0x3f9a2c1e, "4.2.0_03-b11", ".aot", name, sizeof name));
  EXPECT_STREQ(name, "mvn-25.0.3+9-LTS-3f9a2c1e-4.2.0_03-b11.aot");
  ASSERT_TRUE(ArchiveFileName("my tool", "17 (build/x)", 0x1a, "1:2", ".jsa", name, sizeof name));
  EXPECT_STREQ(name, "my_tool-17__build_x_-0000001a-1_2.jsa");
  ASSERT_TRUE(ArchiveFileName(std::string(100, 't').c_str(), "25", 0, "r", ".jsa", name, sizeof name));
  EXPECT_EQ(std::string(name), std::string(64, 't') + "-25-00000000-r.jsa");
  EXPECT_FALSE(ArchiveFileName("mvn", "25", 0, "r", ".jsa", name, 16));
}

// The hash must be deterministic and keep fields apart: "/a" with "b" differs from "/ab" with "",
// and two options differ from their text joined into one. The none array holds only a null pointer
// because its count is 0.
TEST(ArchiveName, HashTellsVmLibraryClassPathAndShapingOptionsApart) {
  const char* none[] = {nullptr};
  const char* heap[] = {"-Xmx40g"};
  const char* heapAndGc[] = {"-Xmx40g", "-XX:+UseZGC"};
  const char* joined[] = {"-Xmx40g-XX:+UseZGC"};
  uint32_t base = ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/a.jar", none, 0);
  EXPECT_EQ(ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/a.jar", none, 0), base);
  EXPECT_NE(ArchiveKeyHash("/jvm2/lib/server/libjvm.so", "/opt/a.jar", none, 0), base);
  EXPECT_NE(ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/b.jar", none, 0), base);
  EXPECT_NE(ArchiveKeyHash("/a", "b", none, 0), ArchiveKeyHash("/ab", "", none, 0));
  EXPECT_NE(ArchiveKeyHash("/jvm/lib/server/libjvm.so", "/opt/a.jar", heap, 1), base);
  EXPECT_NE(ArchiveKeyHash("/a", "b", heapAndGc, 2), ArchiveKeyHash("/a", "b", joined, 1));
}

}  // namespace
