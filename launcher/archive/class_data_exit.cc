#include "class_data_exit.h"

#include <stdio.h>

#include "class_data_background.h"
#include "class_data_bound.h"
#include "class_data_finish.h"
#include "class_data_load_log.h"
#include "trace.h"

void NoteShutdown(void *data, ShutdownNote note) {
    auto *run = static_cast<ArchiveRun *>(data);
    if (note == kShutdownWatched) run->endWatched = true;
    if (note == kShutdownBySignal) run->endedBySignal = true;
}

// Why how the run ended rules out what it wrote or recorded, or null.
static const char *EndRulesOut(const ArchiveRun &run) {
    if (!run.endWatched) return "how the run ended cannot be told without the installation's zarn.misc.ShutdownCause";
    if (run.endedBySignal) return "a signal ended the run";
    return nullptr;
}

static CreationEnd EndOf(const ArchiveRun &run, long loaded) {
    return CreationEnd{&run.paths,    run.lockFd,    run.temporaryFd, run.stampTemporaryFd, run.madeFrom,
                       run.vmLibrary, run.classPath, loaded,          run.launcher,         EndRulesOut(run)};
}

// At exit, after the VM has recorded into memory: the cache is created by a process of its own. The record says
// so before that process starts: the creation records its own outcome when it ends, however soon that is.
// Returns null, or why no creation was started (recorded as a failure).
static const char *HandOverRecording(ArchiveRun *run, const CreationEnd &end, int status) {
    const char *why = WhyNotFinished(end, status, run->configFd);
    if (why == nullptr) {
        CreationOrder &order = run->order;
        order.archive = run->paths.archive;
        order.madeFrom = run->madeFrom;
        order.classes = end.classes;
        order.vmLibrary = run->vmLibrary;
        order.lockFd = run->lockFd;
        order.configFd = run->configFd;
        order.temporaryFd = run->temporaryFd;
        order.stampTemporaryFd = run->stampTemporaryFd;
        order.directoryFd = run->paths.directory;
        RecordCreationEnd(end, nullptr, status, kOutcomeBackground, &run->attempt);
        why = StartBackgroundCreation(order);
        if (why == nullptr) return nullptr;
    }
    RecordCreationEnd(end, why, status, kOutcomeBackground, &run->attempt);
    return why;
}

static void FinishCreation(ArchiveRun *run, int status, long loaded) {
    CreationEnd end = EndOf(*run, loaded);
    bool background = run->action == kActionRecord;
    const char *why = background ? HandOverRecording(run, end, status)
                                 : FinishCreatedArchive(end, run->writtenFd, status, &run->attempt);
    if (!_launcher_debug) return;
    if (why != nullptr) printf("Class-data archive: %s not created: %s\n", run->paths.archive, why);
    else printf("Class-data archive: %s %s%s\n", background ? "creating" : "created", run->paths.archive,
                background ? " in the background" : "");
}

// At exit of a run that mapped the archive holding the lock: how it served the run decides whether it stays.
static void JudgeArchive(ArchiveRun *run, int status, long loaded, long shared) {
    ArchiveVerdict verdict = JudgeMappedArchive(status, loaded, shared, run->madeWith);
    if (_launcher_debug && verdict != kVerdictUnknown)
        printf("Class-data archive: %ld of the %ld classes loaded came from %s\n", shared, loaded, run->paths.archive);
    if (verdict == kVerdictUseless) RemoveArchive(run->paths, "the VM took no class from it");
    if (verdict == kVerdictSmall && run->attempt.outcome != kOutcomeSmall && _launcher_debug)
        printf("Class-data archive: %s was made by a run that loaded %ld classes: the next run replaces it\n",
               run->paths.archive, run->madeWith);
    if (TakeVerdict(verdict, &run->attempt)) WriteAttempt(run->lockFd, run->attempt);
}

void FinishRun(int status, void *data) {
    auto *run = static_cast<ArchiveRun *>(data);
    long loaded = 0, shared = 0;
    if (run->logFd >= 0) CountLoadedClasses(run->logFd, run->mode == kArchiveWriteAtExit, &loaded, &shared);
    if (run->action == kActionMap) JudgeArchive(run, status, loaded, shared);
    else FinishCreation(run, status, loaded);
    BoundArchives(run->paths, run->launcher, run->kept);
    fflush(stdout);
}

