/*
 * Builds the "-D" system properties and the class path that the launcher hands the VM, appending
 * each to the plan through AddOption. AddApplicationOptions works from the launcher's definition
 * and the application home. The remaining functions describe what runs and the launcher process
 * itself; SetJavaCommandLineProp reads the operand and program words that the parse left in the
 * plan.
 */
#include "launcher_properties.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "class_path.h"
#include "command_line.h"
#include "option_list.h"
#include "report.h"
#include "strov.h"
#include "text.h"

// "-D" followed by `name`, '=' and `value`, in a new text handed to the option list.
static void AddProperty(LaunchPlan *plan, const char *name, const char *value) {
    AddOption(plan, FormattedText("-D%s=%s", name, value));
}

// The tool's own class path, built from the compiled-in entries under the application home.
static void AddToolClassPath(const LauncherDefinition &definition, const char *home, LaunchPlan *plan) {
    // The size starts at 1 for the terminator, and each entry adds the home, the entry and a ':'.
    // With home "/opt/t" and entries "/lib/a.jar" and "/lib/b.jar", the result is
    // "/opt/t/lib/a.jar:/opt/t/lib/b.jar".
    size_t size = 1;
    for (int i = 0; i < definition.app_classpath_count; i++) size += strlen(home) + strlen(definition.app_classpath[i]) + 1;
    char *path = static_cast<char *>(STROV_MemAlloc(size));
    char *end = path;
    for (int i = 0; i < definition.app_classpath_count; i++)
        end += snprintf(end, size - (end - path), "%s%s:", home, definition.app_classpath[i]);
    if (end > path) end[-1] = '\0';  // the separator after the last entry
    SetExpandedClassPath(plan, path);
    STROV_MemFree(path);
}

void AddApplicationOptions(const LauncherDefinition &definition, const char *home, LaunchPlan *plan) {
    const char *classpath = getenv("CLASSPATH");
    if (classpath != nullptr) AddProperty(plan, "env.class.path", classpath);

    // Because env.class.path is added before this check, it goes into the plan even when the run
    // then ends.
    if (home[0] == '\0') Fatal(kExitFailure, "Can't determine application home");
    AddProperty(plan, "application.home", home);
    if (definition.toolWrapper) AddToolClassPath(definition, home, plan);
    else SetDeferredClassPath(plan, classpath != nullptr ? classpath : ".");
}

void SetMainModuleProp(LaunchPlan *plan) {
    // The module's name: the text up to '/'.
    int length = static_cast<int>(strcspn(plan->mainModule, "/"));
    // strcspn returns the whole length when there is no '/', so "app" and "app/app.Main" both give
    // "app".
    AddOption(plan, FormattedText("-Djdk.module.main=%.*s", length, plan->mainModule));
}

// What runs: the main class, the JAR file, the main module or the source file.
static const char *RunsWhat(const LaunchPlan &plan) {
    if (plan.classname != nullptr) return plan.classname;
    if (plan.jarfile != nullptr) return plan.jarfile;
    // The first of these that is set wins, in the order class, JAR, module, source file.
    return plan.mainModule != nullptr ? plan.mainModule : plan.sourceFile;
}

void SetJavaCommandLineProp(LaunchPlan *plan) {
    const char *name = RunsWhat(*plan);
    // When nothing is named to run, the property is left out.
    if (name == nullptr) return;

    const char prefix[] = "-Dzarn.java.command=";
    // sizeof prefix already counts the terminator, and each counted word adds a space plus its
    // text.
    size_t size = sizeof prefix + strlen(name);
    for (int i = 0; i < plan->programWordCount; i++)
        if (Counts(plan->programWords[i])) size += strlen(plan->programWords[i].text) + 1;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    // snprintf returns the number of characters written, which moves `end` to the terminator where
    // the next word is appended.
    char *end = option + snprintf(option, size, "%s%s", prefix, name);
    for (int i = 0; i < plan->programWordCount; i++)
        if (Counts(plan->programWords[i]))
            end += snprintf(end, size - (end - option), " %s", plan->programWords[i].text);
    AddOption(plan, option);
}

void SetJavaLauncherProp(LaunchPlan *plan) { AddOption(plan, "-Dzarn.java.launcher=ZARN_STANDARD"); }

void SetJavaLauncherPlatformProps(LaunchPlan *plan) {
    AddOption(plan, FormattedText("-Dzarn.java.launcher.pid=%d", static_cast<int>(getpid())));
}
