/*
 * Reads a whole file or descriptor into one NUL-terminated block within a byte limit, and writes
 * whole blocks back. ReadBoundedFile opens the file with the rules' flags and hands the descriptor
 * to ReadBoundedDescriptor, which checks the file's kind and stat size before ReadAll grows the
 * block as bytes arrive. The descriptor is closed whatever the status. WriteWhole and ReadLinkAt
 * stand apart: the first retries interrupted and partial writes, the second turns a possibly cut
 * link target into an error.
 */
#include "file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "strov.h"

// Reads until the end of the file, or until one byte more than the limit has come (which tells that the file
// is too large). The block grows as bytes come, from the size stat gave: a pipe or a file of /proc has none.
static FileReadStatus ReadAll(int fd, size_t sizeHint, const FileReadRules &rules, FileText *file) {
    // Without truncate, one byte past the limit is asked for so that a longer file shows as more
    // than the limit: a limit of 100 wants 101.
    size_t wanted = rules.truncate ? rules.limit : rules.limit + 1;
    // Example: a stat size of 10 with a limit of 100 starts at 11 bytes, so end of file is seen
    // without growing; with no size hint, the start is the wanted count capped at 65536.
    size_t capacity = sizeHint > 0 && sizeHint < wanted ? sizeHint + 1 : (wanted < 65536 ? wanted : 65536);
    char *text = static_cast<char *>(STROV_MemAlloc(capacity + 1));
    size_t used = 0;
    while (used < wanted) {
        if (used == capacity) {
            // Doubling, capped at the wanted count, keeps the block no larger than the limit plus
            // one.
            size_t larger = capacity * 2 < wanted ? capacity * 2 : wanted;
            char *grown = static_cast<char *>(STROV_MemAlloc(larger + 1));
            memcpy(grown, text, used);
            STROV_MemFree(text);
            text = grown;
            capacity = larger;
        }
        ssize_t got = read(fd, text + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            file->error = errno;
            STROV_MemFree(text);
            return kFileReadFailed;
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > rules.limit) {
        STROV_MemFree(text);
        return kFileTooLarge;
    }
    text[used] = '\0';
    file->text = text;
    file->length = used;
    return kFileRead;
}

FileReadStatus ReadBoundedDescriptor(int fd, const FileReadRules &rules, FileText *file) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        file->error = errno;
        return kFileReadFailed;
    }
    bool regular = S_ISREG(status.st_mode);
    file->regular = regular;
    if (rules.regularOnly && !regular) return kFileNotRegular;
    if (regular && !rules.truncate && static_cast<unsigned long long>(status.st_size) > rules.limit)
        return kFileTooLarge;
    return ReadAll(fd, regular ? static_cast<size_t>(status.st_size) : 0, rules, file);
}

FileReadStatus ReadBoundedFile(const char *path, const FileReadRules &rules, FileText *file) {
    int flags = O_RDONLY | O_CLOEXEC | (rules.nonBlocking ? O_NONBLOCK : 0) | (rules.noFollow ? O_NOFOLLOW : 0);
    int fd = open(path, flags);
    if (fd < 0) {
        file->error = errno;
        return kFileOpenFailed;
    }
    FileReadStatus status = ReadBoundedDescriptor(fd, rules, file);
    close(fd);
    return status;
}

bool WriteWhole(int fd, const char *bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // pwrite at offset done writes from the file's start, whatever the descriptor's position.
        ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ssize_t ReadLinkAt(int directory, const char *path, char *buffer, size_t size) {
    ssize_t length = readlinkat(directory, path, buffer, size);
    if (length < 0) return -1;
    if (static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    buffer[length] = '\0';
    return length;
}
