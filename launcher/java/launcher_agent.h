// An executable JAR's launcher agent ("Launcher-Agent-Class"), on the VM's thread before the main class is loaded:
// the class is loaded through the application class loader and its agentmain called with an Instrumentation that
// the installation's helper class builds on the VM's tool interface (JVMTI). The launcher registers that class's
// native methods, one call of the tool interface each, and the class-file hooks that run its transformers, in two
// tool environments: one for the transformers that may retransform, which alone holds that capability, and one for
// the others, so that a retransformation starts from the bytes the others left. Each environment holds only the
// capabilities the JAR's manifest asks for. A VM without the tool interface, or a run without the java.instrument
// module, cannot run the agent: the run ends.
#pragma once

#include "jni_decls.h"
#include "launch_plan.h"
#include "platform_strings.h"

// Runs the agent of the JAR `jar`. Returns false when the run ends here, with the reason reported: no tool
// interface, no java.instrument module, no such class or no agentmain (one line each), or the exception that
// loading the helper or agentmain threw, described.
bool RunLauncherAgent(JavaVM *vm, JNIEnv *env, const char *home, PlatformEncoding *encoding, const char *jar,
                      const LauncherAgentPlan &agent);
