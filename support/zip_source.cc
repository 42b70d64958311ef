/*
 * Gives the ZIP code one read interface over a memory block or an open file. A ZipSource holds a
 * size, a read callback and a context, and source_read checks each range before the callback runs,
 * so the callbacks never see a range outside the source. The file source keeps its descriptor in
 * the context pointer itself.
 */
#include "zip_source.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

bool source_read(const ZipSource *source, uint64_t offset, void *buffer, size_t length) {
    // The subtraction avoids overflowing offset + length: with size 100, length 30 and offset 80,
    // 80 > 70 rejects the read.
    if (length > source->size || offset > source->size - length) return false;
    // An empty read succeeds without the callback, even at offset == size.
    return length == 0 || source->read(source->context, offset, buffer, length);
}

static bool memory_read(const void *context, uint64_t offset, void *buffer, size_t length) {
    memcpy(buffer, static_cast<const unsigned char *>(context) + offset, length);
    return true;
}

void source_from_memory(ZipSource *source, const void *bytes, size_t size) {
    source->size = size;
    source->read = memory_read;
    source->context = bytes;
}

static bool file_read(const void *context, uint64_t offset, void *buffer, size_t length) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(context));
    unsigned char *out = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped,
        // without moving the descriptor's file position.
        ssize_t count = pread(fd, out, length, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;  // an error, or the file shrank under us
        out += count;
        offset += static_cast<uint64_t>(count);
        length -= static_cast<size_t>(count);
    }
    return true;
}

int source_open_file(ZipSource *source, const char *path) {
    // O_NONBLOCK keeps open() from waiting on a FIFO; it changes nothing for a regular file.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        close(fd);
        return -1;
    }
    // Size 0 makes source_read refuse every read that is not empty.
    source->size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    source->read = file_read;
    source->context = reinterpret_cast<const void *>(static_cast<intptr_t>(fd));
    // The descriptor must stay open while the source is used.
    return fd;
}

void source_close_file(int fd) {
    if (fd >= 0) close(fd);
}
