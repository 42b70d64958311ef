#include "argument_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "file_read.h"
#include "text.h"
#include "report.h"
#include "strov.h"

static constexpr bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Which bytes stand for themselves wherever they appear in an unquoted part of an argument: all but NUL, the
// separators and the quotes. A table, since an argument file of megabytes is mostly such bytes.
struct ByteTable {
    bool plain[256];
};

static constexpr ByteTable PlainBytes() {
    ByteTable table{};
    for (int c = 1; c < 256; c++) table.plain[c] = !IsSeparator(static_cast<char>(c)) && c != '"' && c != '\'';
    return table;
}

static constexpr ByteTable kPlainBytes = PlainBytes();

// Counts a line end at text[i]: LF, CR, or CR LF as one.
static bool EndsLine(const char *text, size_t length, size_t i) {
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == length || text[i + 1] != '\n'));
}

int ParseArgumentText(const char *text, size_t length, char *words, int *errorLine) {
    if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) {
        *errorLine = 1;
        return kArgumentTextByteOrderMark;
    }
    int count = 0;
    int line = 1;
    size_t out = 0;
    bool inWord = false;     // an argument has begun, perhaps with an empty quoted part
    bool lineStart = true;   // nothing but blanks so far on this line
    size_t i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '\0') {
            *errorLine = line;
            return kArgumentTextNulByte;
        }
        if (IsSeparator(c)) {
            if (inWord) {
                words[out++] = '\0';
                count++;
                inWord = false;
            }
            if (c == '\n' || c == '\r') lineStart = true;
            if (EndsLine(text, length, i)) line++;
            i++;
        } else if (c == '#' && lineStart) {
            while (i < length && text[i] != '\n' && text[i] != '\r') {
                if (text[i] == '\0') {
                    *errorLine = line;
                    return kArgumentTextNulByte;
                }
                i++;
            }
        } else if (c == '"' || c == '\'') {
            int quoteLine = line;
            lineStart = false;
            inWord = true;
            for (i++;; i++) {
                if (i < length && text[i] == c) break;
                if (i < length && text[i] == '\\' && c == '"') i++;  // the next character is an ordinary one
                if (i >= length) {
                    *errorLine = quoteLine;
                    return kArgumentTextOpenQuote;
                }
                if (text[i] == '\0') {
                    *errorLine = line;
                    return kArgumentTextNulByte;
                }
                if (EndsLine(text, length, i)) line++;
                words[out++] = text[i];
            }
            i++;  // past the closing quote
        } else {
            // A run of characters that stand for themselves, copied at once.
            lineStart = false;
            inWord = true;
            size_t start = i;
            while (i < length && kPlainBytes.plain[static_cast<unsigned char>(text[i])]) i++;
            memcpy(words + out, text + start, i - start);
            out += i - start;
        }
    }
    if (inWord) {
        words[out++] = '\0';
        count++;
    }
    return count;
}

// Reads the whole argument file.
static FileText ReadArgumentFile(const char *path) {
    FileReadRules rules = {};
    rules.limit = kArgumentFileLimit;
    FileText file;
    switch (ReadBoundedFile(path, rules, &file)) {
        case kFileRead:
            return file;
        case kFileOpenFailed:
            Fatal(kExitFailure, "Error: could not open argument file %s: %s", path, strerror(file.error));
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: argument file %s is larger than 16 MiB", path);
        default:
            Fatal(kExitFailure, "Error: could not read argument file %s: %s", path, strerror(file.error));
    }
}

static void AddHandOverFile(HandOverFiles *files, int fd) {
    if (files->count == files->capacity) {
        files->capacity = files->capacity == 0 ? 4 : 2 * files->capacity;
        auto *grown = static_cast<int *>(STROV_MemAlloc(files->capacity * sizeof(int)));
        if (files->count > 0) memcpy(grown, files->fds, files->count * sizeof(int));
        STROV_MemFree(files->fds);
        files->fds = grown;
    }
    files->fds[files->count++] = fd;
}

void CloseHandOverFiles(HandOverFiles *files) {
    for (int i = 0; i < files->count; i++) close(files->fds[i]);
    STROV_MemFree(files->fds);
    *files = HandOverFiles{};
}

static const char kMemoryFileName[] = "launcher-argument-file";

// Keeps the text of an argument file that cannot be read again in a memory file that new images of the
// launcher inherit (not closed on exec, and never one of the standard descriptors 0 to 2), and returns the
// argument that names it.
static char *KeepForNewImages(const char *path, const FileText &file, HandOverFiles *handOver) {
    int created = memfd_create(kMemoryFileName, 0);
    int fd = created >= 0 ? fcntl(created, F_DUPFD, 3) : -1;
    if (created >= 0 && fd != created) close(created);
    if (fd < 0 || !WriteWhole(fd, file.text, file.length))
        Fatal(kExitFailure, "Error: could not keep argument file %s for the launcher's next image: %s", path,
              strerror(errno));
    AddHandOverFile(handOver, fd);
    return FormattedText("@/proc/self/fd/%d", fd);
}

// Whether `path` names a memory file that an earlier image of this run handed over; its descriptor then.
static int HandedOverDescriptor(const char *path) {
    int fd = -1;
    int end = 0;
    if (sscanf(path, "/proc/self/fd/%d%n", &fd, &end) != 1 || path[end] != '\0' || fd < 3) return -1;
    char target[64];
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (ReadLinkAt(AT_FDCWD, link, target, sizeof target) <= 0) return -1;
    return StartsWith(target, "/memfd:") && StartsWith(target + 7, kMemoryFileName) ? fd : -1;
}

int ReadArgumentFileWords(const char *path, const char **typed, HandOverFiles *handOver, char **words) {
    FileText file = ReadArgumentFile(path);
    int handedOver = HandedOverDescriptor(path);
    if (handedOver >= 0) AddHandOverFile(handOver, handedOver);
    else if (!file.regular) *typed = KeepForNewImages(path, file, handOver);
    *words = static_cast<char *>(STROV_MemAlloc(file.length + 1));
    int line = 0;
    int count = ParseArgumentText(file.text, file.length, *words, &line);
    STROV_MemFree(file.text);
    if (count == kArgumentTextOpenQuote)
        Fatal(kExitFailure, "Error: unterminated quote in argument file %s, line %d", path, line);
    if (count == kArgumentTextNulByte) Fatal(kExitFailure, "Error: NUL byte in argument file %s, line %d", path, line);
    if (count == kArgumentTextByteOrderMark)
        Fatal(kExitFailure, "Error: argument file %s begins with a UTF-8 byte-order mark; write it without one", path);
    return count;
}
