// The options for the Java VM, gathered in the launch plan in the order the start-up produces them, and the
// stack size of the VM's thread.
#pragma once

#include "launch_plan.h"

// The option that gives the VM its class path; its value follows.
constexpr char kClassPathOption[] = "-Djava.class.path=";

// Appends one option. The text is not copied: it must stay valid until the VM has been created. An option
// beginning with "-Xss" also sets the plan's threadStackSize when its size is valid, and one beginning with
// "-Djava.class.path=" its classPath.
void AddOption(LaunchPlan *plan, const char *text);

// Appends one of the VM's hook options ("vfprintf", "exit", "abort") with its function.
void AddHookOption(LaunchPlan *plan, const char *name, void *hook);

// Appends "-Djava.class.path=" followed by `path`.
void SetClassPath(LaunchPlan *plan, const char *path);

// Parses a stack size: one or more decimal digits, optionally followed by one of k, m, g, t (either case) for
// 2^10, 2^20, 2^30, 2^40. Returns 1 and stores the size in bytes, or 0 and leaves *size untouched when the text
// is not such a size or the size does not fit in 64 bits.
int parse_stack_size(const char *text, jlong *size);
