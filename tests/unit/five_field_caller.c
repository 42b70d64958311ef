/* A program built against the support library's manifest record as the library's contract defines it: five
 * fields and no more, as every program built before the library grew is. It declares the record and the two
 * functions itself instead of taking the library's header. For each JAR named it hands the library a record
 * followed by guard bytes, and a record alone in a block of its own size (which the allocator, or a sanitizer,
 * watches), then prints the result and the main class, tab-separated, with the path. It ends with status 1 when
 * the library wrote beyond a record or the two readings disagree. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct ManifestSummary {
    char *libraryText;
    char *mainClass;
    char *orvaVersion;
    unsigned char orvaRestrictSearch;
    char *splashImage;
};

int STROV_ParseManifest(const char *jarPath, struct ManifestSummary *summary);
void STROV_FreeManifest(void);

enum { kGuardBytes = 64, kPattern = 0xa5 };

struct Guarded {
    struct ManifestSummary record;
    unsigned char guard[kGuardBytes];
};

static int GuardKept(const struct Guarded *guarded) {
    for (size_t i = 0; i < sizeof guarded->guard; i++)
        if (guarded->guard[i] != kPattern) return 0;
    return 1;
}

int main(int argc, char **argv) {
    int faults = 0;
    for (int i = 1; i < argc; i++) {
        const char *jar = argv[i];
        struct Guarded guarded;
        memset(&guarded, kPattern, sizeof guarded);
        int result = STROV_ParseManifest(jar, &guarded.record);
        const char *mainClass = guarded.record.mainClass != NULL ? guarded.record.mainClass : "(null)";
        printf("%d\t%s\t%s\n", result, mainClass, jar);
        if (!GuardKept(&guarded)) {
            fprintf(stderr, "%s: the library wrote beyond the five-field record\n", jar);
            faults++;
        }
        STROV_FreeManifest();

        struct ManifestSummary *alone = malloc(sizeof *alone);
        if (alone == NULL) return 2;
        if (STROV_ParseManifest(jar, alone) != result) {
            fprintf(stderr, "%s: a second reading gave another result\n", jar);
            faults++;
        }
        STROV_FreeManifest();
        free(alone);
    }
    return faults == 0 ? 0 : 1;
}
