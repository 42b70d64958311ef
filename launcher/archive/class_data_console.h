// The recording VM's console: everything it prints reaches the tool's output as without the archive, except the
// line that announces the recording.
#pragma once

#include <stdarg.h>
#include <stdio.h>

// The VM's "vfprintf" hook for a recording run. VM 25 prints "AOTConfiguration recorded: <file>" on its console
// at exit whatever -Xlog says; this hook drops that line and writes everything else unchanged and unbuffered to
// the descriptor of `stream`, as the VM itself writes without a hook (a message of a VM that cannot start, such
// as "Error occurred during initialization of VM", comes just before the process ends without flushing stdio).
int RecordingConsole(FILE *stream, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
