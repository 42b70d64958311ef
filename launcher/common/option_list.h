// The options for the Java VM, gathered in the order the start-up produces them, and the thread stack size.
#pragma once

#include "jni_decls.h"

extern JavaVMOption *options;   // null until the first option is added
extern int numOptions;          // entries in use
extern int maxOptions;          // entries allocated: 0 or 4 * 2^k
extern jlong threadStackSize;   // stack size of the VM's thread in bytes; 0 means not set

// Appends one option. The text is not copied: it must stay valid until the VM has been created. An option
// beginning with "-Xss" also sets threadStackSize when its size is valid.
void AddOption(const char *text, void *extraInfo);

// Appends "-Djava.class.path=" followed by `path`.
void SetClassPath(const char *path);

// Parses a stack size: one or more decimal digits, optionally followed by one of k, m, g, t (either case) for
// 2^10, 2^20, 2^30, 2^40. Returns 1 and stores the size in bytes, or 0 and leaves *size untouched when the text
// is not such a size or the size does not fit in 64 bits.
int parse_stack_size(const char *text, jlong *size);
