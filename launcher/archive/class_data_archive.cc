#include "class_data_archive.h"

#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "class_data_console.h"
#include "class_data_decision.h"
#include "class_data_exit.h"
#include "class_data_facts.h"
#include "option_list.h"
#include "strov.h"
#include "text.h"
#include "trace.h"

// Gathers the facts step by step, as far as the decision needs them, and decides.
static ArchiveDecision Decide(const LauncherDefinition &definition, const Installation &installation,
                              const LaunchPlan &plan, ArchiveFacts *facts, ArchiveRun *run) {
    GatherRunFacts(plan, facts);
    ArchiveDecision decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    GatherVmFacts(installation.jvmpath, facts, run);
    decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    GatherStoreFacts(installation.name, definition.launcherVersion, facts, run);
    decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    PrepareFiles(decision.action, facts, run);
    return DecideArchive(*facts);
}

// What became of the last attempt, when it left no archive or one that did not serve.
static void TraceLastAttempt(const AttemptRecord &attempt) {
    if (!_launcher_debug) return;
    AttemptOutcome outcome = attempt.outcome;
    if (outcome == kOutcomeNone || outcome == kOutcomeCreated || outcome == kOutcomeUseful) return;
    char text[128];
    DescribeOutcome(attempt, text, sizeof text);
    printf("Class-data archive: the last attempt, at %s, %s\n", TimeText(attempt.last), text);
}

// A creation begins: it counts as an attempt until a run finds its archive useful.
static void RecordAttempt(ArchiveRun *run) {
    run->attempt = BeginAttempt(run->attempt, run->madeFrom, Now());
    WriteAttempt(run->lockFd, run->attempt);
}

// What a background creation is given besides the files: the options that make a VM like the recording one.
static void OrderOptions(const ArchiveFacts &facts, ArchiveRun *run) {
    CreationOrder &order = run->order;
    order.optionCount = facts.shapingCount + 1;
    order.options = static_cast<const char **>(STROV_MemAlloc(order.optionCount * sizeof(char *)));
    order.options[0] = JoinedText(kClassPathOption, facts.classPath);
    for (int i = 0; i < facts.shapingCount; i++) order.options[i + 1] = facts.shaping[i];
}

static bool Creates(ArchiveAction action) { return action == kActionWriteAtExit || action == kActionRecord; }

// Carries the decision out: removes what the VM must not map, adds the options, and has the work at exit done.
// Returns null, or why nothing was added after all (with a detail).
static const char *CarryOutDecision(const ArchiveFacts &facts, const ArchiveDecision &decision, ArchiveRun *run,
                                    LaunchPlan *plan, const char **detail) {
    bool creates = Creates(decision.action);
    if (creates && !RemoveArchive(run->paths, facts.valid ? "a run found it too small" : facts.invalidReason)) {
        *detail = run->paths.archive;
        return "the old archive cannot be removed";
    }
    for (int i = 0; i < decision.vmOptionCount; i++) AddOption(plan, decision.vmOptions[i]);
    run->action = decision.action;
    if (creates) {
        RecordAttempt(run);
        OrderOptions(facts, run);
        if (decision.action == kActionRecord)
            AddHookOption(plan, "vfprintf", reinterpret_cast<void *>(RecordingConsole));
        // The VM keeps its own handling of the signals; a run a signal ended is told at exit, and makes nothing.
        plan->shutdownWatch = ShutdownWatch{NoteShutdown, run};
    } else if (facts.holder) {
        // Counted before the VM runs: the count decides when the archive is judged again.
        run->attempt.mapped++;
        WriteAttempt(run->lockFd, run->attempt);
    }
    if (_launcher_debug) {
        const char *what = decision.action == kActionMap ? "mapping" : creates && run->mode == kArchiveAotCache
                                                                           ? "recording for" : "creating";
        printf("Class-data archive: %s %s%s\n", what, run->paths.archive,
               decision.action == kActionWriteAtExit ? " at exit" : "");
    }
    if (facts.holder && (creates || decision.measures)) on_exit(FinishRun, run);
    return nullptr;
}

void AddClassDataArchiveOptions(const LauncherDefinition &definition, const Installation &installation,
                                LaunchPlan *plan) {
    bool wanted = plan->classDataArchiveSwitch != 0 ? plan->classDataArchiveSwitch > 0
                                                    : definition.classDataArchiveBuiltIn;
    if (!wanted) return;
    ArchiveFacts facts;
    auto *run = new (STROV_MemAlloc(sizeof(ArchiveRun))) ArchiveRun;
    ArchiveDecision decision = Decide(definition, installation, *plan, &facts, run);
    const char *why = decision.reason;
    const char *detail = decision.detail;
    run->order.executable = installation.execname;
    run->kept = definition.classDataArchivesKept;
    if (facts.holder && (!facts.valid || Creates(decision.action))) TraceLastAttempt(run->attempt);
    if (decision.action != kActionNone) why = CarryOutDecision(facts, decision, run, plan, &detail);
    if (why == nullptr || !_launcher_debug) return;
    if (detail != nullptr) printf("Class-data archive: none, %s: %s\n", why, detail);
    else printf("Class-data archive: none, %s\n", why);
}

