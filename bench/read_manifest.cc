// Reads a JAR's manifest through the support library and prints its Main-Class: one process per reading,
// to be compared with other programs that read the same entry.
#include <stdio.h>

#include "strov.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: read_manifest JAR\n");
        return 2;
    }
    ManifestSummary summary;
    int result = STROV_ParseManifest(argv[1], &summary);
    if (result != 0) return 1;
    if (summary.mainClass != nullptr) puts(summary.mainClass);
    return 0;
}
