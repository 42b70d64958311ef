#include "class_data_finish.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include "text.h"

static bool Empty(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_size == 0;
}

const char *WhyNotFinished(const CreationEnd &end, int status, int writtenFd) {
    if (status != 0) return FormattedText("the run ended with status %d", status);
    if (end.ruledOut != nullptr) return end.ruledOut;
    if (Empty(writtenFd)) return "the VM wrote none";
    if (ArchiveMadeFrom(end.vmLibrary, end.classPath) != end.madeFrom)
        return "the VM or the class path changed during the run";
    return nullptr;
}

void RecordCreationEnd(const CreationEnd &end, const char *why, int status, AttemptOutcome success,
                       AttemptRecord *record) {
    if (why != nullptr) RemoveTemporaries(*end.paths);
    record->outcome = why == nullptr ? success : kOutcomeFailed;
    record->status = why == nullptr ? 0 : status;
    WriteAttempt(end.lockFd, *record);
}

const char *FinishCreatedArchive(const CreationEnd &end, int writtenFd, int status, AttemptRecord *record) {
    const char *why = WhyNotFinished(end, status, writtenFd);
    if (why == nullptr && writtenFd != end.temporaryFd) {
        // A file larger than the file-size limit must not end the process: the write fails instead, and a write
        // that fails now (the disk filled up during the run) leaves no archive and the run's status as it was.
        signal(SIGXFSZ, SIG_IGN);
        if (!CopyInto(writtenFd, end.temporaryFd)) why = FormattedText("it cannot be written: %s", strerror(errno));
    }
    if (why == nullptr)
        why = FinishArchive(*end.paths, end.temporaryFd, end.stampTemporaryFd, end.madeFrom, end.classes,
                            ArchiveOrigin{end.launcher, end.vmLibrary, end.classPath});
    RecordCreationEnd(end, why, status, kOutcomeCreated, record);
    return why;
}
