// What the fuzz targets share: quiet output, a check that stops the run, argument vectors cut from the input,
// and a scratch file for the entry points that read files.
#pragma once

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fuzz {

// The process's standard error as it was before Quiet(); failed checks are written there.
inline FILE *&RealStderr() {
    static FILE *real = stderr;
    return real;
}

// Sends the code's standard output to /dev/null, and its stdio writes to standard error too. libFuzzer took
// its own stream for standard error before this runs, and sanitizer reports are written to descriptor 2,
// so both still show. FUZZ_VERBOSE=1 in the environment leaves everything as it was, for looking at a case.
inline void Quiet() {
    RealStderr() = stderr;
    const char *verbose = getenv("FUZZ_VERBOSE");
    if (verbose != nullptr && verbose[0] != '\0' && strcmp(verbose, "0") != 0) return;
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    fflush(stdout);
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
    FILE *null_stream = fopen("/dev/null", "we");
    if (null_stream != nullptr) stderr = null_stream;
}

// Stops the run, which libFuzzer records as a crash with the input that caused it.
[[noreturn]] inline void Fail(const char *file, int line, const char *what) {
    fprintf(RealStderr(), "%s:%d: check failed: %s\n", file, line, what);
    fflush(RealStderr());
    abort();
}

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition); \
    } while (0)

inline int Sign(int value) { return (value > 0) - (value < 0); }

// The input cut at NUL bytes into texts (at most `limit` of them; the rest of the input is dropped), as an
// argument vector with a terminating null. The texts live in one buffer, so a pointer can be told to be
// one of them (or inside one) by its address.
class Arguments {
  public:
    Arguments(const uint8_t *data, size_t size, size_t limit) : buffer_(data, data + size) {
        buffer_.push_back('\0');
        size_t start = 0;
        while (start < size && vector_.size() < limit) {
            vector_.push_back(buffer_.data() + start);
            start += strlen(buffer_.data() + start) + 1;
        }
        vector_.push_back(nullptr);
    }

    int count() const { return static_cast<int>(vector_.size()) - 1; }
    char **vector() { return vector_.data(); }
    bool owns(const void *pointer) const {
        const char *p = static_cast<const char *>(pointer);
        return p >= buffer_.data() && p < buffer_.data() + buffer_.size();
    }

  private:
    std::vector<char> buffer_;
    std::vector<char *> vector_;
};

// A private directory for the run, removed at exit with what was made in it (a crashed run may leave it
// behind in TMPDIR).
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const char *base = getenv("TMPDIR");
        path_ = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(path_.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
    }
    ~ScratchDirectory() {
        for (auto entry = made_.rbegin(); entry != made_.rend(); ++entry) remove(entry->c_str());
        rmdir(path_.c_str());
    }

    // The path of `name` inside the directory, to be removed with it.
    std::string File(const char *name) {
        made_.push_back(path_ + "/" + name);
        return made_.back();
    }

    // Makes the directory `name` inside (its parent must exist) and returns its path.
    std::string Directory(const char *name) {
        std::string directory = File(name);
        if (mkdir(directory.c_str(), 0700) != 0) {
            perror(directory.c_str());
            abort();
        }
        return directory;
    }

    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::vector<std::string> made_;  // in the order made
};

// A file in memory, for the entry points that take a path: it is rewritten for each input without touching
// a disk, and goes away with the process.
class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            perror("memfd_create");
            abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    // Replaces the contents with data[0..size).
    void Write(const uint8_t *data, size_t size) {
        if (ftruncate(fd_, 0) != 0) abort();
        for (off_t at = 0; size > 0;) {
            ssize_t written = pwrite(fd_, data, size, at);
            if (written <= 0) abort();
            data += written;
            at += written;
            size -= static_cast<size_t>(written);
        }
    }

    const char *path() const { return path_.c_str(); }

  private:
    int fd_;
    std::string path_;
};

// Replaces the contents of the file at `path` with data[0..size).
inline void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written <= 0) {
            perror(path.c_str());
            abort();
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    close(fd);
}

}  // namespace fuzz
