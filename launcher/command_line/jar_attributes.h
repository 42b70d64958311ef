// The module attributes of an executable JAR's manifest, for "-jar" on a VM that takes today's words: the
// packages that "Add-Opens" and "Add-Exports" open or export to the class path, "Enable-Native-Access", and the
// "Launcher-Agent-Class" whose agentmain runs before the main class is loaded, with what the agent asks the VM to
// allow it ("Can-Redefine-Classes", "Can-Retransform-Classes", "Can-Set-Native-Method-Prefix") and the files it
// adds to the bootstrap class loader's search ("Boot-Class-Path"). Only the main JAR's manifest counts.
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

// Checks one of the agent's "Can-..." attributes: "true" or "false" in any case, blanks around it allowed.
AttributeCheck CheckAgentBoolean(const char *value);

// The entries of a "Boot-Class-Path" `value` as absolute file paths, into *paths (texts and array from
// STROV_MemAlloc); returns their count. Entries are separated by spaces, each the path of a URI: a relative one is
// resolved against the directory of `jar` (an absolute path), "." and ".." segments are removed and escapes
// ("%20") decoded. An entry that is no such path (a byte a URI path cannot hold, a malformed escape or one of a
// NUL, a ':' in the first segment of a relative path, an authority's "//") is left out, as the agent's contract
// leaves out malformed paths.
int BootClassPathEntries(const char *value, const char *jar, const char ***paths);

// Keeps copies of the module attributes of `jar`'s manifest, which the last STROV_ParseManifest read (the version
// selection's), so that the manifest is read once. Copies only what is there.
void KeepJarAttributes(const char *jar, JarAttributes *kept);

// For a run of the plan's JAR: the VM options its module attributes stand for, and its launcher agent, into the
// plan. The manifest is read here only when no earlier stage of this process read it; the VM's release is asked
// only when the JAR has such an attribute. A malformed value ends the run with status 1 and a message naming the
// JAR and the attribute.
void PlanJarAttributes(LaunchPlan *plan, ReleaseGate &known);
