// The classes the launcher calls on the VM, shipped in the "classes" directory of its installation: the version
// class of "-version", the helpers of today's command line (main modules, settings, source files, an
// executable JAR's launcher agent), and the shutdown hook of a run that makes a class-data archive.
#pragma once

#include "jni_decls.h"

// The classes' names, in the slashed form the VM takes.
#define VERSION_CLASS_NAME "zarn/misc/Version"
#define MODULES_CLASS_NAME "zarn/misc/Modules"
#define SETTINGS_CLASS_NAME "zarn/misc/Settings"
#define SOURCE_LAUNCHER_CLASS_NAME "zarn/misc/SourceLauncher"
#define LAUNCHER_AGENT_CLASS_NAME "zarn/misc/LauncherAgent"
#define SHUTDOWN_CAUSE_CLASS_NAME "zarn/misc/ShutdownCause"

// The class `name` as the VM finds it on the class path; failing that, defined by the bootstrap loader from its
// class file in the "classes" directory of the launcher's own installation `home`, so that every launcher of an
// installation has it whatever its class path. Null when neither has it; the VM's exception for the first
// look-up then stays pending, or the definition's own exception when the file is there but refused.
jclass FindInstallationClass(JNIEnv *env, const char *home, const char *name);

// The installation's class `name`, always defined by the bootstrap loader from its class file, whatever the class
// path holds: for a helper that no class of the program may stand in for. Null when the file is missing or
// refused (with the definition's exception pending).
jclass DefineInstallationClass(JNIEnv *env, const char *home, const char *name);

// The same for a class that `loader` (the application class loader) defines, with the classes nested in it that
// the installation ships (`nested` names, each "Outer$Inner"), defined first.
jclass FindApplicationHelperClass(JNIEnv *env, const char *home, const char *name, jobject loader,
                                  const char *const *nested, int nestedCount);

// The version class.
inline jclass FindVersionClass(JNIEnv *env, const char *home) {
    return FindInstallationClass(env, home, VERSION_CLASS_NAME);
}
