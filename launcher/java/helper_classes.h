// The launcher's side of the installation's helper classes, on the VM's thread: the main class of a main
// module, the settings, the module list and descriptor, and the program of a source file. Each call gives null,
// false or a failure code with the VM's exception (if any) left pending for the caller to report.
#pragma once

#include "jni_decls.h"
#include "launch_plan.h"
#include "platform_strings.h"

// What became of a main module's class.
enum ModuleMainStatus {
    kModuleMainLoaded,
    kModuleMainFailed,      // a Java exception is pending, or a helper class is missing
    kModuleMainNoModule,    // no such module in the boot layer
    kModuleMainNoClassName, // the module records no main class, and none was named after '/'
    kModuleMainEmptyName,   // nothing follows the '/' that should name the class
    kModuleMainNoSuchClass, // the module has no such class
};

// The main class of the module of "-m <module>[/<class>]", loaded through its module, into *found; its name goes
// into *className (a copy kept until the process ends) once it is known.
ModuleMainStatus LoadModuleMainClass(JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *mainModule,
                                     jclass *found, const char **className);

// "-XshowSettings:<category>": the settings on standard error. False when the helper failed.
bool ShowSettings(JNIEnv *env, const char *home, const char *category);

// "--list-modules": the modules the run can see by its module options, on standard output. False when the helper
// failed.
bool ListModules(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan);

// "--describe-module <name>", once for each module named: the descriptors on standard output. Returns false with
// the helper's exception pending, or with *missing the name of a module the run cannot see.
bool DescribeModules(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan,
                     const char **missing);

// Whether what the installation's classes wrote to standard output did not all reach it. False also when that
// cannot be told.
bool StandardOutputFailed(JNIEnv *env, const char *home);

// What became of a source file.
enum SourceStatus {
    kSourceCompiled,
    kSourceFailed,       // a Java exception is pending, or a helper class is missing
    kSourceNoCompiler,   // the VM has no compiler
    kSourceNotCompiled,  // the compiler refused it, and has said why on standard error
};

// Compiles the plan's source file in memory and loads its first top-level class into *found.
SourceStatus CompileSourceFile(JNIEnv *env, const char *home, PlatformEncoding *encoding, const LaunchPlan &plan,
                               jclass *found);
