#include "class_data_console.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "strov.h"

static const char kRecorded[] = "AOTConfiguration recorded: ";

static void WriteAll(int fd, const char *text, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Whether the VM's text is the announcement of the recording (the VM puts a blank before it).
static bool AnnouncesRecording(const char *text) {
    while (*text == ' ') text++;
    return strncmp(text, kRecorded, sizeof kRecorded - 1) == 0;
}

int RecordingConsole(FILE *stream, const char *format, va_list args) {
    // The VM's threads print at once: everything here lives on the caller's stack or in its own block.
    char small[512];
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(small, sizeof small, format, args);
    char *text = small;
    if (length >= static_cast<int>(sizeof small)) {
        text = static_cast<char *>(STROV_MemAlloc(static_cast<size_t>(length) + 1));
        vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
    if (length > 0 && !AnnouncesRecording(text)) WriteAll(fileno(stream), text, static_cast<size_t>(length));
    if (text != small) STROV_MemFree(text);
    return length;
}
