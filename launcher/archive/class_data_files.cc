/*
 * Manages the archive's files in the cache directory the store pinned: it names them, hashes what
 * an archive is made from, writes and checks the stamp that ties an archive to its file identity
 * and origin, keeps the attempt record at the head of the lock file, and gives files made without
 * a name their place. Every file is reached through paths.directory by its last component only. A
 * creation fills its temporaries, then FinishArchive places the archive and after it the stamp. A
 * check later compares the open archive's fstat with that stamp and its made-from hash with
 * ArchiveMadeFrom.
 */
#include "class_data_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "file_read.h"
#include "text.h"
#include "trace.h"
#include "strov.h"

// The attempt record fills exactly this many bytes at the start of the lock file, rewritten in place.
static const size_t kRecordSize = 128;

bool NameArchivePaths(const char *archive, ArchivePaths *paths) {
    // Each name is the archive's path plus a suffix, so "/c/x.jsa" gives "/c/x.jsa.stamp.tmp"
    // among them. A length of kPathSize or more means snprintf cut the name short, and then no
    // path is used.
    int lengths[] = {
        snprintf(paths->archive, sizeof paths->archive, "%s", archive),
        snprintf(paths->stamp, sizeof paths->stamp, "%s.stamp", archive),
        snprintf(paths->stampTemporary, sizeof paths->stampTemporary, "%s.stamp.tmp", archive),
        snprintf(paths->temporary, sizeof paths->temporary, "%s.tmp", archive),
        snprintf(paths->lock, sizeof paths->lock, "%s.lock", archive),
    };
    for (int length : lengths)
        if (length <= 0 || length >= kPathSize) return false;
    return true;
}

// Every openat, fstatat, unlinkat and renameat here takes this result relative to paths.directory,
// so "/c/x.jsa.lock" is opened as "x.jsa.lock". A path without a slash is used whole.
const char *FileName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Adds a file's path and identity to the hash; a missing file counts as such.
static uint64_t HashFile(uint64_t hash, const char *path, size_t length) {
    // The path is hashed before the identity, so two paths to one file still hash apart. A missing
    // file adds a marker, so a file that appears or vanishes changes the hash.
    hash = HashMore(hash, path, length);
    struct stat st;
    if (stat(path, &st) != 0) return HashMore(hash, "\0missing", 8);
    // The change time is included, so rewriting a file in place changes the hash even when its
    // size and modification time are restored.
    long long identity[] = {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                            st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec};
    return HashMore(hash, identity, sizeof identity);
}

// `path` with `levels` components cut off its end and `name` appended, hashed.
static uint64_t HashBeside(uint64_t hash, const char *path, int levels, const char *name) {
    // With vmLibrary "/j/lib/server/libjvm.so", one level gives "/j/lib/server/classes.jsa". Three
    // levels cut libjvm.so, server and lib, giving "/j/lib/modules".
    char beside[kPathSize];
    snprintf(beside, sizeof beside, "%s", path);
    for (int i = 0; i < levels; i++) {
        char *slash = strrchr(beside, '/');
        if (slash != nullptr) *slash = '\0';
    }
    int length = snprintf(beside + strlen(beside), sizeof beside - strlen(beside), "/%s", name);
    // A path that would fill the buffer hashes only the name, so that file's identity then plays
    // no part.
    if (length <= 0 || strlen(beside) >= sizeof beside - 1) return HashMore(hash, name, strlen(name));
    return HashFile(hash, beside, strlen(beside));
}

// The result is what a stamp's "from" must equal. It changes when the VM library, any of the four
// base archives beside it, the modules image or any class-path entry changes. A directory entry
// contributes only its own stat, not its contents.
uint64_t ArchiveMadeFrom(const char *vmLibrary, const char *classPath) {
    uint64_t hash = HashFile(kHashStart, vmLibrary, strlen(vmLibrary));
    static const char *const bases[] = {"classes.jsa", "classes_nocoops.jsa", "classes_coh.jsa",
                                        "classes_nocoops_coh.jsa"};
    for (const char *base : bases) hash = HashBeside(hash, vmLibrary, 1, base);
    hash = HashBeside(hash, vmLibrary, 3, "lib/modules");
    // The entries are split as CheckClassPath splits them: "a.jar::b" hashes a.jar, "." and b, and
    // an empty class path hashes "." alone.
    for (const char *entry = classPath;;) {
        size_t length = strcspn(entry, ":");
        char path[kPathSize];
        // An empty entry is the current directory.
        snprintf(path, sizeof path, "%.*s", length == 0 ? 1 : static_cast<int>(length), length == 0 ? "." : entry);
        hash = HashFile(hash, path, strlen(path));
        if (entry[length] == '\0') return hash;
        entry += length + 1;
    }
}

// The stamp of the archive `st`, up to what it was made from: what a check compares.
static int FormatIdentity(const struct stat &st, char *buffer, size_t size) {
    // CheckStamp compares a stamp with this text over exactly its length, so every field after it
    // is parsed separately.
    return snprintf(buffer, size, "class-data stamp 2 dev %llu inode %llu size %lld modified %lld.%09ld changed %lld.%09ld",
                    static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                    static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                    static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
}

bool WriteStamp(int archiveFd, uint64_t madeFrom, long classes, const ArchiveOrigin &origin, int stampFd) {
    struct stat st;
    char stamp[kStampSize];
    if (fstat(archiveFd, &st) != 0) return false;
    int length = FormatIdentity(st, stamp, sizeof stamp);
    // The first line ends in the newline, which ReadOrigin uses to find where the origin begins.
    length += snprintf(stamp + length, sizeof stamp - length, " from %016llx classes %ld\n",
                       static_cast<unsigned long long>(madeFrom), classes);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof stamp) return false;
    // An origin too long to be read back is left out: the archive is then only bounded by its use.
    const char *text = FormattedText("%slauncher %s\nvm %s\nclass-path %s\n", stamp, origin.launcher,
                                     origin.vmLibrary, origin.classPath);
    // When the text with its origin does not fit kStampWithOriginSize, only the first line is
    // written, and ReadStampOrigin then returns false for this stamp.
    size_t size = strlen(text) < kStampWithOriginSize ? strlen(text) : static_cast<size_t>(length);
    // The stamp file is truncated first, so no tail of an older, longer stamp is left behind.
    return ftruncate(stampFd, 0) == 0 && WriteWhole(stampFd, text, size);
}

// Reads at most size - 1 bytes of the regular file `name` of this user in `directory` into `buffer`, ended with
// a 0. Returns false when the file is not there or not such a file.
static bool ReadSmallFile(int directory, const char *name, char *buffer, size_t size) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO in that place from blocking
    // the open. The owner check follows on the opened file, so it applies to the file actually
    // read.
    int fd = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) got = pread(fd, buffer, size - 1, 0);
    close(fd);
    if (got < 0) return false;
    buffer[got] = '\0';
    return true;
}

const char *CheckStamp(int archiveFd, const ArchivePaths &paths, uint64_t madeFrom, long *classes) {
    struct stat st;
    if (fstat(archiveFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return "the archive is not a file of this user";
    char expected[kStampSize];
    char stamp[kStampSize];
    int length = FormatIdentity(st, expected, sizeof expected);
    // The stamp must begin with the archive's current identity. A replaced, truncated or touched
    // archive changes its inode, size or times and fails here.
    if (!ReadSmallFile(paths.directory, FileName(paths.stamp), stamp, sizeof stamp) ||
        strncmp(stamp, expected, length) != 0)
        return "the archive does not match its stamp";
    unsigned long long from = 0;
    // The stamp's class count is written to *classes by this scan, even when the made-from hash
    // that follows does not match.
    if (sscanf(stamp + length, " from %llx classes %ld", &from, classes) != 2)
        return "the archive does not match its stamp";
    // This reason is kept apart from a stamp mismatch, because this archive is intact but was
    // built for a different VM or class path.
    if (from != madeFrom) return "the archive was made from another VM or class path";
    return nullptr;
}

// The origin kept in a stamp, and what the archive was made from; false for a stamp without one.
static bool ReadOrigin(char *stamp, uint64_t *madeFrom, ArchiveOrigin *origin) {
    // The stamp is changed in place: each value ends at its newline, and the origin's pointers
    // point into the caller's buffer, which must outlive them. The "+ 6" skips " from ".
    const char *from = strstr(stamp, " from ");
    char *line = strchr(stamp, '\n');
    if (from == nullptr || line == nullptr || from > line) return false;
    *madeFrom = strtoull(from + 6, nullptr, 16);
    const char *const keys[] = {"launcher ", "vm ", "class-path "};
    const char **values[] = {&origin->launcher, &origin->vmLibrary, &origin->classPath};
    for (int i = 0; i < 3; i++) {
        char *value = line + 1;
        line = strchr(value, '\n');
        if (line == nullptr || strncmp(value, keys[i], strlen(keys[i])) != 0) return false;
        *line = '\0';
        *values[i] = value + strlen(keys[i]);
    }
    return true;
}

bool ReadStampOrigin(const ArchivePaths &paths, char *buffer, size_t size, uint64_t *madeFrom,
                     ArchiveOrigin *origin) {
    return ReadSmallFile(paths.directory, FileName(paths.stamp), buffer, size) && ReadOrigin(buffer, madeFrom, origin);
}

int OpenLockFile(const ArchivePaths &paths, const char **problem, const char **detail) {
    // A missing lock file is created with mode 0600. A symbolic link under its name makes the open
    // fail rather than be followed.
    int fd = openat(paths.directory, FileName(paths.lock), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
    *problem = "the archive's lock file cannot be opened";
    *detail = FormattedText("%s: %s", paths.lock, strerror(errno));
    return -1;
}

static bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A flock may be held on a file that another run has since unlinked or replaced. The lock counts
// only while the name still refers to the inode held open.
bool LockStillInPlace(const ArchivePaths &paths, int lockFd) {
    struct stat held, named;
    return fstat(lockFd, &held) == 0 &&
           fstatat(paths.directory, FileName(paths.lock), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named);
}

// The position of each word is its AttemptOutcome value: ReadAttempt maps a word back by its index
// and WriteAttempt indexes by the outcome, so the two must stay in step.
static const char *const kOutcomeWords[] = {"none", "started", "background", "created", "failed",
                                            "useless", "small", "useful"};

AttemptRecord ReadAttempt(int lockFd) {
    AttemptRecord record;
    char text[kRecordSize + 1];
    ssize_t got = pread(lockFd, text, kRecordSize, 0);
    // A lock file that is new, and so empty, gives the default record, as does one whose text is
    // missing any of its first five fields.
    if (got <= 0) return record;
    text[got] = '\0';
    char word[16];
    unsigned long long from = 0;
    // A record written before the count of mapping runs was kept has none: it reads as 0.
    if (sscanf(text, "class-data attempts %d last %lld from %llx outcome %15s status %d mapped %ld", &record.attempts,
               &record.last, &from, word, &record.status, &record.mapped) < 5)
        return AttemptRecord{};
    record.madeFrom = from;
    // A word found nowhere in the table leaves the record's default outcome.
    for (size_t i = 0; i < sizeof kOutcomeWords / sizeof *kOutcomeWords; i++)
        if (strcmp(word, kOutcomeWords[i]) == 0) record.outcome = static_cast<AttemptOutcome>(i);
    return record;
}

// The record is padded with spaces to exactly kRecordSize, ending in a newline. A rewrite at
// offset 0 therefore always covers the whole older record without truncating the file.
void WriteAttempt(int lockFd, const AttemptRecord &record) {
    char text[kRecordSize + 1];
    int length = snprintf(text, sizeof text,
                          "class-data attempts %d last %lld from %016llx outcome %s status %d mapped %ld",
                          record.attempts, record.last, static_cast<unsigned long long>(record.madeFrom),
                          kOutcomeWords[record.outcome], record.status, record.mapped);
    // A record as long as kRecordSize or longer is not written at all, rather than written cut
    // short.
    if (length <= 0 || static_cast<size_t>(length) >= kRecordSize) return;
    memset(text + length, ' ', kRecordSize - length);
    text[kRecordSize - 1] = '\n';
    // A record that cannot be written costs at most one more attempt.
    if (pwrite(lockFd, text, kRecordSize, 0) != static_cast<ssize_t>(kRecordSize)) return;
}

// Each phrase completes Backoff's "the last at <time>" sentence.
void DescribeOutcome(const AttemptRecord &record, char *buffer, size_t size) {
    switch (record.outcome) {
        case kOutcomeStarted: snprintf(buffer, size, "did not finish"); return;
        case kOutcomeBackground: snprintf(buffer, size, "was handed to a background creation that did not finish"); return;
        case kOutcomeCreated: snprintf(buffer, size, "created it"); return;
        case kOutcomeFailed:
            // A status is named only when it is positive.
            if (record.status > 0) snprintf(buffer, size, "failed: the run or creation ended with status %d", record.status);
            else snprintf(buffer, size, "failed");
            return;
        case kOutcomeUseless: snprintf(buffer, size, "gave an archive from which the VM took no class"); return;
        case kOutcomeSmall: snprintf(buffer, size, "gave an archive too small for a later run"); return;
        case kOutcomeUseful: snprintf(buffer, size, "gave a useful archive"); return;
        case kOutcomeNone: break;
    }
    snprintf(buffer, size, "none");
}

int MemoryFile(const char *name) { return memfd_create(name, MFD_CLOEXEC); }

const char *DescriptorPath(int fd) { return FormattedText("/proc/self/fd/%d", fd); }

int CreateFresh(int directory, const char *path) {
    // O_TMPFILE makes a file without a name in the directory, and `path` is then unused. PlaceFile
    // links that file in later.
    int fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these errors, from a file system or kernel without O_TMPFILE, lead to the fallback. Any
    // other failure returns -1 with its errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    const char *name = FileName(path);
    // A leftover file under the name is removed first, so that the exclusive create can succeed.
    if (unlinkat(directory, name, 0) != 0 && errno != ENOENT) return -1;
    return openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void RemoveTemporaries(const ArchivePaths &paths) {
    unlinkat(paths.directory, FileName(paths.temporary), 0);
    unlinkat(paths.directory, FileName(paths.stampTemporary), 0);
}

bool CopyInto(int from, int to) {
    struct stat st;
    // The target is emptied before anything is copied. An empty source stops at this point, since
    // a mapping of length 0 would fail.
    if (fstat(from, &st) != 0 || ftruncate(to, 0) != 0) return false;
    size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) return true;
    void *bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, from, 0);
    if (bytes == MAP_FAILED) return false;
    bool written = WriteWhole(to, static_cast<const char *>(bytes), size);
    // errno is kept across munmap, so a caller's strerror reports why the write failed.
    int error = errno;
    munmap(bytes, size);
    errno = error;
    return written;
}

// Gives the file open as `fd` the name `name` in `directory`, replacing what is there. A file without a name is
// linked under `temporary` first and renamed from there, so that `name` only ever holds a complete file.
static bool PlaceFile(int directory, int fd, const char *temporary, const char *name) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    // A link count of 0 marks a file made by O_TMPFILE. A file that already has a name is taken to
    // sit under `temporary` already, as CreateFresh's fallback makes it.
    if (st.st_nlink == 0) {
        // linkat does not replace an existing name, so any stale temporary is removed first.
        unlinkat(directory, temporary, 0);
        if (linkat(AT_FDCWD, DescriptorPath(fd), directory, temporary, AT_SYMLINK_FOLLOW) != 0) return false;
    }
    if (renameat(directory, temporary, directory, name) == 0) return true;
    unlinkat(directory, temporary, 0);
    return false;
}

const char *FinishArchive(const ArchivePaths &paths, int temporaryFd, int stampTemporaryFd, uint64_t madeFrom,
                          long classes, const ArchiveOrigin &origin) {
    // The archive goes into place before its stamp. In between, the old stamp no longer matches
    // the new file's identity, so no run maps the archive yet.
    if (!PlaceFile(paths.directory, temporaryFd, FileName(paths.temporary), FileName(paths.archive)))
        return "it cannot be moved into place";
    // The stamp is of the file as it is in place: a link or a rename may change the change time.
    if (WriteStamp(temporaryFd, madeFrom, classes, origin, stampTemporaryFd) &&
        PlaceFile(paths.directory, stampTemporaryFd, FileName(paths.stampTemporary), FileName(paths.stamp)))
        return nullptr;
    // Without a stamp of its own, the archive placed above is removed, and no archive is left that
    // a check would have to reject.
    unlinkat(paths.directory, FileName(paths.archive), 0);
    return "its stamp cannot be written";
}

bool RemoveArchive(const ArchivePaths &paths, const char *why) {
    // The stamp is removed first. If the run stops between the two removals, the archive left
    // behind fails CheckStamp.
    unlinkat(paths.directory, FileName(paths.stamp), 0);
    bool existed = unlinkat(paths.directory, FileName(paths.archive), 0) == 0;
    struct stat st;
    // The result is true when nothing is under the archive's name afterwards, whether or not this
    // call removed it. It is false when something unlinkat cannot remove, such as a directory, is
    // still there.
    if (fstatat(paths.directory, FileName(paths.archive), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (existed && _launcher_debug) printf("Class-data archive: removed %s: %s\n", paths.archive, why);
    return true;
}

const char *TimeText(long long seconds) {
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    // The text is printed into a 32-byte buffer. If the time cannot be broken down or formatted,
    // it falls back to the plain count of seconds.
    char *text = static_cast<char *>(STROV_MemAlloc(32));
    if (gmtime_r(&time, &parts) == nullptr || strftime(text, 32, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        snprintf(text, 32, "%lld", seconds);
    return text;
}

// Whole seconds since the epoch, the unit of the record's "last" field that Backoff compares with
// this value.
long long Now(void) { return static_cast<long long>(time(nullptr)); }

