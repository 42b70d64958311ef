// Placeholders for the JAR and version functions until they are written: they answer "not readable", "not
// valid" and "not found", which keeps the launcher on its plain path.
#include <stdio.h>

#include "strov.h"

int STROV_ParseManifest(const char *jarPath, ManifestSummary *summary) {
    *summary = ManifestSummary{};
    FILE *file = fopen(jarPath, "rb");
    if (file == nullptr) return -1;
    fclose(file);
    return 1;
}

void STROV_FreeManifest(void) {}

int STROV_ValidVersionString(const char *) { return 0; }

int STROV_AcceptableRelease(const char *, const char *) { return 0; }

int STROV_ExactVersionId(const char *, const char *) { return 0; }

void *STROV_JarUnpackFile(const char *, const char *, int *) { return nullptr; }
