#include "class_data_exit.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "class_data_background.h"
#include "text.h"
#include "trace.h"

static bool Empty(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_size == 0;
}

// Why what the VM wrote into `writtenFd` cannot become the archive: the VM did not end normally, wrote nothing, or
// what the archive is made from changed meanwhile; null when it can.
static const char *Unfinished(const CreationEnd &end, int status, int writtenFd) {
    if (status != 0) return FormattedText("the run ended with status %d", status);
    if (Empty(writtenFd)) return "the VM wrote none";
    if (ArchiveMadeFrom(end.vmLibrary, end.classPath) != end.madeFrom)
        return "the VM or the class path changed during the run";
    return nullptr;
}

// Records how a creation ended: `success` when there is no `why`; else it failed, and its temporary files go.
static void RecordEnd(const CreationEnd &end, const char *why, int status, AttemptOutcome success,
                      AttemptRecord *record) {
    if (why != nullptr) RemoveTemporaries(*end.paths);
    record->outcome = why == nullptr ? success : kOutcomeFailed;
    record->status = why == nullptr ? 0 : status;
    WriteAttempt(end.lockFd, *record);
}

const char *FinishCreatedArchive(const CreationEnd &end, int writtenFd, int status, AttemptRecord *record) {
    const char *why = Unfinished(end, status, writtenFd);
    if (why == nullptr && writtenFd != end.temporaryFd) {
        // A file larger than the file-size limit must not end the process: the write fails instead, and a write
        // that fails now (the disk filled up during the run) leaves no archive and the run's status as it was.
        signal(SIGXFSZ, SIG_IGN);
        if (!CopyInto(writtenFd, end.temporaryFd)) why = FormattedText("it cannot be written: %s", strerror(errno));
    }
    if (why == nullptr)
        why = FinishArchive(*end.paths, end.temporaryFd, end.stampTemporaryFd, end.madeFrom, end.classes,
                            ArchiveOrigin{end.launcher, end.vmLibrary, end.classPath});
    RecordEnd(end, why, status, kOutcomeCreated, record);
    return why;
}

static CreationEnd EndOf(const RunFiles &run, long loaded) {
    return CreationEnd{&run.paths, run.lockFd, run.temporaryFd, run.stampTemporaryFd, run.madeFrom, run.vmLibrary,
                       run.classPath, loaded, run.launcher};
}

// At exit, after the VM has recorded into memory: the cache is created by a process of its own.
static const char *HandOverRecording(RunFiles *run, const CreationEnd &end, int status) {
    const char *why = Unfinished(end, status, run->configFd);
    if (why != nullptr) return why;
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
    return StartBackgroundCreation(order);
}

static void FinishCreation(RunFiles *run, int status, long loaded) {
    CreationEnd end = EndOf(*run, loaded);
    bool background = run->action == kActionRecord;
    const char *why = nullptr;
    if (background) {
        why = HandOverRecording(run, end, status);
        RecordEnd(end, why, status, kOutcomeBackground, &run->attempt);
    } else {
        why = FinishCreatedArchive(end, run->writtenFd, status, &run->attempt);
    }
    if (!_launcher_debug) return;
    if (why != nullptr) printf("Class-data archive: %s not created: %s\n", run->paths.archive, why);
    else printf("Class-data archive: %s %s%s\n", background ? "creating" : "created", run->paths.archive,
                background ? " in the background" : "");
}

// At exit of a run that mapped the archive holding the lock: how it served the run decides whether it stays.
static void JudgeArchive(RunFiles *run, int status, long loaded, long shared) {
    ArchiveVerdict verdict = JudgeMappedArchive(status, loaded, shared, run->madeWith);
    if (_launcher_debug && verdict != kVerdictUnknown)
        printf("Class-data archive: %ld of the %ld classes loaded came from %s\n", shared, loaded, run->paths.archive);
    if (verdict == kVerdictUseless) RemoveArchive(run->paths, "the VM took no class from it");
    if (verdict == kVerdictSmall && run->attempt.outcome != kOutcomeSmall && _launcher_debug)
        printf("Class-data archive: %s was made by a run that loaded %ld classes: the next run replaces it\n",
               run->paths.archive, run->madeWith);
    if (TakeVerdict(verdict, &run->attempt)) WriteAttempt(run->lockFd, run->attempt);
}

void FinishRun(int status, void *files) {
    auto *run = static_cast<RunFiles *>(files);
    long loaded = 0, shared = 0;
    if (run->logFd >= 0) CountLoadedClasses(run->logFd, run->mode == kArchiveWriteAtExit, &loaded, &shared);
    if (run->action == kActionMap) JudgeArchive(run, status, loaded, shared);
    else FinishCreation(run, status, loaded);
    BoundArchives(run->paths, run->launcher, run->kept);
    fflush(stdout);
}

