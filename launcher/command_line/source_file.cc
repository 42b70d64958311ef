#include "source_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "text.h"
#include "report.h"
#include "strov.h"

void CheckSourceFile(const char *path) {
    FILE *file = fopen(path, "r");
    if (file == nullptr) Fatal(kExitFailure, "Error: could not read source file %s: %s", path, strerror(errno));
    fclose(file);
}
