#include "source_file.h"

#include <errno.h>
#include <string.h>

#include "file_read.h"
#include "report.h"
#include "text.h"

// The encoding the run names for files ("-Dfile.encoding=", the last one), in which the source file is read; null
// when it names none, and the file is read in the VM's default charset.
static const char *FileEncoding(const LaunchPlan &plan) {
    static const char kProperty[] = "-Dfile.encoding=";
    const char *named = nullptr;
    for (int i = 0; i < plan.numOptions; i++)
        if (StartsWith(plan.options[i].optionString, kProperty))
            named = plan.options[i].optionString + sizeof kProperty - 1;
    return named;
}

void ReadSourceFile(LaunchPlan *plan) {
    const char *path = plan->sourceFile;
    plan->sourceEncoding = FileEncoding(*plan);
    FileReadRules rules = {};
    rules.limit = kSourceFileLimit;
    FileText file;
    switch (ReadBoundedFile(path, rules, &file)) {
        case kFileRead:
            plan->sourceText = file.text;
            plan->sourceLength = file.length;
            return;
        case kFileTooLarge:
            Fatal(kExitFailure, "Error: source file %s is larger than 16 MiB", path);
        case kFileReadFailed:
            if (file.error == EISDIR) Fatal(kExitFailure, "Error: source file %s is a directory", path);
            [[fallthrough]];
        default:
            Fatal(kExitFailure, "Error: could not read source file %s: %s", path, strerror(file.error));
    }
}
