// The module attributes of an executable JAR's manifest, for "-jar" on a VM that takes today's words: the
// packages that "Add-Opens" and "Add-Exports" open or export to the class path, "Enable-Native-Access", and the
// "Launcher-Agent-Class" whose agentmain runs before the main method. Only the main JAR's manifest counts.
#pragma once

#include <stddef.h>

#include "launch_plan.h"
#include "option_words.h"
#include "strov.h"

// The first release whose VM takes "--enable-native-access"; before it the attribute has nothing to switch on.
constexpr int kNativeAccessRelease = 17;

// What a check of an attribute's value found.
struct AttributeCheck {
    bool fine = true;
    const char *entry = nullptr;  // the entry that is not well formed: where it starts in the value
    size_t entryLength = 0;       // and its length (0: the value as a whole)
};

// Whether text[0..length) is a qualified name: identifiers joined by single dots, an identifier being a letter,
// '_', '$' or a byte beyond ASCII, followed by any of those or digits.
bool IsQualifiedName(const char *text, size_t length);

// Checks a list of "<module>/<package>" entries separated by blanks (spaces or tabs), each name qualified. A list
// of no entries is fine.
AttributeCheck CheckModulePackages(const char *value);

// Checks "Enable-Native-Access": "ALL-UNNAMED", blanks around it allowed.
AttributeCheck CheckNativeAccess(const char *value);

// Checks "Launcher-Agent-Class": one qualified class name, blanks around it allowed.
AttributeCheck CheckAgentClass(const char *value);

// Keeps copies of the module attributes of `jar`'s manifest, which the last STROV_ParseManifest read (the version
// selection's), so that the manifest is read once. Copies only what is there.
void KeepJarAttributes(const char *jar, JarAttributes *kept);

// For a run of the plan's JAR: the VM options its module attributes stand for, and its agent class, into the
// plan. The manifest is read here only when no earlier stage of this process read it; the VM's release is asked
// only when the JAR has such an attribute. A malformed value ends the run with status 1 and a message naming the
// JAR and the attribute.
void PlanJarAttributes(LaunchPlan *plan, ReleaseGate &known);
