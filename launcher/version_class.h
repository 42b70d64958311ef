// The class whose static print() method shows the version for "-version" and "-showversion".
#pragma once

#include "jni_decls.h"

// The version class's name, in the slashed form the VM takes.
#define VERSION_CLASS_NAME "zarn/misc/Version"

// The version class as the VM finds it on the class path; failing that, defined from the class file in the
// "classes" directory of the launcher's own installation `home`, so that every launcher of an installation
// shows its version whatever its class path. Null when neither has it; the VM's exception for the first look-up then
// stays pending, or the definition's own exception when the file is there but refused.
jclass FindVersionClass(JNIEnv *env, const char *home);
