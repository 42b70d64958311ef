// An executable JAR's launcher agent ("Launcher-Agent-Class"), on the VM's thread before the main method: the
// class is loaded through the application class loader and its agentmain called with an Instrumentation that the
// installation's helper class builds on the VM's tool interface (JVMTI). The launcher registers that class's
// native methods, one call of the tool interface each, and the class-file hook that runs its transformers. A VM
// without the tool interface, or a run without the java.instrument module, cannot run the agent: the run ends.
#pragma once

#include "jni_decls.h"
#include "platform_strings.h"

// Runs the agent `agentClass` of the JAR `jar`. Returns false when the run ends here, with the reason reported:
// no tool interface, no java.instrument module, no such class or no agentmain (one line each), or the exception
// that loading the helper or agentmain threw, described.
bool RunLauncherAgent(JavaVM *vm, JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *jar,
                      const char *agentClass);
