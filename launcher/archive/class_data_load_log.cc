/*
 * Counts the classes in a VM's class-loading log and how many came from the archive, scanning the
 * log through a read-only mapping line by line without copying it.
 */
#include "class_data_load_log.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>

void CountLoadedClasses(int logFd, bool topLayer, long *loaded, long *shared) {
    *loaded = *shared = 0;
    struct stat st;
    // A missing or empty log leaves both counts at zero, and mmap is never asked for zero bytes.
    if (fstat(logFd, &st) != 0 || st.st_size == 0) return;
    size_t size = static_cast<size_t>(st.st_size);
    void *bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, logFd, 0);
    if (bytes == MAP_FAILED) return;
    // Each line is "<class> source: <where>", the archive's classes "source: shared objects file", those of a
    // dynamic archive's top layer with " (top)" after it.
    static const char kShared[] = "source: shared objects file";
    const char *text = static_cast<const char *>(bytes);
    for (size_t start = 0; start < size;) {
        const char *newline = static_cast<const char *>(memchr(text + start, '\n', size - start));
        size_t end = newline != nullptr ? static_cast<size_t>(newline - text) : size;
        const char *where = static_cast<const char *>(memmem(text + start, end - start, kShared, sizeof kShared - 1));
        if (where != nullptr) {
            const char *after = where + sizeof kShared - 1;
            // Six bytes must remain before the line's end, so the comparison never reads past the
            // line or the mapping.
            bool top = static_cast<size_t>(text + end - after) >= 6 && memcmp(after, " (top)", 6) == 0;
            if (top || !topLayer) ++*shared;
        }
        // Every line counts as loaded, including a last line without a newline; a final newline
        // adds no empty line.
        ++*loaded;
        start = end + 1;
    }
    munmap(bytes, size);
}
