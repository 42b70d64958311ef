/*
 * Finds a VM's feature release from its installation's release file. ReadFeatureRelease resolves
 * the library path and hands it to ReadVmRelease, which climbs to the installation directory and
 * reads "release" under bounded rules. ParseVmRelease then takes the feature number from
 * JAVA_VERSION and the name from JAVA_RUNTIME_VERSION, or from JAVA_VERSION when that is absent.
 * It scans lines with ReleaseValue and digits with LeadingNumber. Every failure along the way
 * comes back from ReadFeatureRelease as 0.
 */
#include "vm_release.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "file_read.h"
#include "trace.h"
#include "strov.h"

// The value of `key` in the release file's text: the line "key=value", the value without its double quotes.
// Returns false when there is no such line.
static bool ReleaseValue(const char *text, size_t length, const char *key, const char **value, size_t *valueLength) {
    size_t keyLength = strlen(key);
    for (size_t line = 0; line < length;) {
        const char *start = text + line;
        const char *newline = static_cast<const char *>(memchr(start, '\n', length - line));
        size_t lineLength = newline != nullptr ? static_cast<size_t>(newline - start) : length - line;
        // next is computed before the '\r' is trimmed, so a CRLF ending does not shift the next
        // line's start. On a last line without a newline, next passes length and the loop ends.
        size_t next = line + lineLength + 1;
        if (lineLength > 0 && start[lineLength - 1] == '\r') lineLength--;
        // The '=' test keeps "JAVA_VERSION" from matching a line such as "JAVA_VERSION_DATE=...".
        // The first matching line wins.
        if (lineLength > keyLength && memcmp(start, key, keyLength) == 0 && start[keyLength] == '=') {
            *value = start + keyLength + 1;
            *valueLength = lineLength - keyLength - 1;
            // Quotes come off only when both ends carry one: "\"\"" gives an empty value, and
            // "\"17" is kept as written.
            if (*valueLength >= 2 && (*value)[0] == '"' && (*value)[*valueLength - 1] == '"') {
                (*value)++;
                *valueLength -= 2;
            }
            return true;
        }
        line = next;
    }
    return false;
}

// The leading decimal number of a text, or -1; at most six digits.
static int LeadingNumber(const char *text, size_t length, size_t *used) {
    int number = 0;
    size_t i = 0;
    // Stopping at six digits keeps the number at or below 999999, within int. For example,
    // "21.0.2" gives 21 with used = 2.
    for (; i < length && i < 6 && text[i] >= '0' && text[i] <= '9'; i++) number = number * 10 + (text[i] - '0');
    *used = i;
    return i > 0 ? number : -1;
}

bool ParseVmRelease(const char *text, size_t length, char *name, size_t nameSize, int *feature) {
    const char *version;
    size_t versionLength;
    if (!ReleaseValue(text, length, "JAVA_VERSION", &version, &versionLength)) return false;
    size_t used;
    int number = LeadingNumber(version, versionLength, &used);
    // Releases before 9 are written "1.<feature>.0_<update>".
    if (number == 1 && used < versionLength && version[used] == '.') {
        size_t more;
        number = LeadingNumber(version + used + 1, versionLength - used - 1, &more);
    }
    // This is also reached when "1." is followed by no digit, because the second read returns -1.
    if (number < 0) return false;

    const char *runtime;
    size_t runtimeLength;
    // The runtime version replaces only the name, never the feature number, and an empty runtime
    // value is ignored.
    if (ReleaseValue(text, length, "JAVA_RUNTIME_VERSION", &runtime, &runtimeLength) && runtimeLength > 0) {
        version = runtime;
        versionLength = runtimeLength;
    }
    // A name that does not fit with its terminator is refused rather than cut short: with nameSize
    // 128, up to 127 characters are accepted.
    if (versionLength == 0 || versionLength >= nameSize) return false;
    memcpy(name, version, versionLength);
    name[versionLength] = '\0';
    *feature = number;
    return true;
}

VmReleaseStatus ReadVmRelease(const char *vmLibrary, VmRelease *release, char *releasePath, size_t size) {
    // The installation: the library's path less its last three components.
    const char *end = vmLibrary + strlen(vmLibrary);
    // Walking back over three '/' leaves end on the slash before "lib":
    // "/opt/j/lib/server/libjvm.so" gives "/opt/j".
    for (int levels = 0; levels < 3 && end > vmLibrary;) {
        end--;
        if (*end == '/') levels++;
    }
    int written = snprintf(releasePath, size, "%.*s/release", static_cast<int>(end - vmLibrary), vmLibrary);
    if (written <= 0 || static_cast<size_t>(written) >= size) return kReleasePathTooLong;
    FileReadRules rules = {};
    // These rules bound the read to 16383 bytes and set the regular-only, non-blocking, no-follow
    // and truncate flags that ReadBoundedFile applies.
    rules.limit = 16383;
    rules.regularOnly = true;
    rules.nonBlocking = true;
    rules.noFollow = true;
    rules.truncate = true;
    FileText text;
    if (ReadBoundedFile(releasePath, rules, &text) != kFileRead) return kReleaseNoFile;
    bool parsed = ParseVmRelease(text.text, text.length, release->name, sizeof release->name, &release->feature);
    // The file text can be released here because the name has already been copied into
    // release->name.
    STROV_MemFree(text.text);
    return parsed ? kReleaseRead : kReleaseNoNumber;
}

int ReadFeatureRelease(void *jvmpath) {
    char real[PATH_MAX];
    // Resolving links first means the climb reaches the real installation and not the directory
    // holding a link.
    if (realpath(static_cast<const char *>(jvmpath), real) == nullptr) return 0;
    VmRelease release;
    char releasePath[PATH_MAX];
    if (ReadVmRelease(real, &release, releasePath, sizeof releasePath) != kReleaseRead) return 0;
    if (_launcher_debug) printf("VM release %s (feature release %d)\n", release.name, release.feature);
    return release.feature;
}
