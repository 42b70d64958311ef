#include "source_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "text.h"
#include "report.h"
#include "strov.h"

void SplitScriptOptions(int *argc, char ***argv) {
    if (*argc < 2 || !StartsWith((*argv)[1], "--source ")) return;
    char *line = STROV_StringDup((*argv)[1]);
    auto **split = static_cast<char **>(STROV_MemAlloc((*argc + strlen(line) + 1) * sizeof(char *)));
    int n = 0;
    split[n++] = (*argv)[0];
    for (char *c = line; *c != '\0'; c++) {
        bool blank = *c == ' ' || *c == '\t';
        if (blank) *c = '\0';
        else if (c == line || c[-1] == '\0') split[n++] = c;
    }
    for (int i = 2; i <= *argc; i++) split[n++] = (*argv)[i];
    *argc = n - 1;
    *argv = split;
}

void CheckSourceFile(const char *path) {
    FILE *file = fopen(path, "r");
    if (file == nullptr) Fatal(kExitFailure, "Error: could not read source file %s: %s", path, strerror(errno));
    fclose(file);
}
