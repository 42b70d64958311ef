#include "jar_attributes.h"

#include <string.h>

#include "option_list.h"
#include "report.h"
#include "text.h"

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static bool IsIdentifierStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

static bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool IsQualifiedName(const char *text, size_t length) {
    bool atStart = true;  // the next byte begins an identifier
    for (size_t i = 0; i < length; i++) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '.' && !atStart) {
            atStart = true;
        } else if (atStart ? IsIdentifierStart(c) : IsIdentifierPart(c)) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

static AttributeCheck Malformed(const char *entry, size_t length) {
    AttributeCheck check;
    check.fine = false;
    check.entry = entry;
    check.entryLength = length;
    return check;
}

// Whether entry[0..length) is "<module>/<package>".
static bool IsModulePackage(const char *entry, size_t length) {
    const char *slash = static_cast<const char *>(memchr(entry, '/', length));
    if (slash == nullptr) return false;
    auto moduleLength = static_cast<size_t>(slash - entry);
    return IsQualifiedName(entry, moduleLength) && IsQualifiedName(slash + 1, length - moduleLength - 1);
}

AttributeCheck CheckModulePackages(const char *value) {
    const char *at = value;
    for (;;) {
        while (IsBlank(*at)) at++;
        if (*at == '\0') return AttributeCheck{};
        const char *end = at;
        while (*end != '\0' && !IsBlank(*end)) end++;
        auto length = static_cast<size_t>(end - at);
        if (!IsModulePackage(at, length)) return Malformed(at, length);
        at = end;
    }
}

// The value without the blanks around it: its start, and its length in *length.
static const char *Trimmed(const char *value, size_t *length) {
    while (IsBlank(*value)) value++;
    size_t n = strlen(value);
    while (n > 0 && IsBlank(value[n - 1])) n--;
    *length = n;
    return value;
}

AttributeCheck CheckNativeAccess(const char *value) {
    size_t length = 0;
    const char *text = Trimmed(value, &length);
    constexpr char kAllUnnamed[] = "ALL-UNNAMED";
    if (length == sizeof kAllUnnamed - 1 && memcmp(text, kAllUnnamed, length) == 0) return AttributeCheck{};
    return Malformed(value, 0);
}

AttributeCheck CheckAgentClass(const char *value) {
    size_t length = 0;
    const char *text = Trimmed(value, &length);
    return IsQualifiedName(text, length) ? AttributeCheck{} : Malformed(value, 0);
}

static const char *KeptCopy(const char *text) { return text != nullptr ? STROV_StringDup(text) : nullptr; }

void KeepJarAttributes(const char *jar, JarAttributes *kept) {
    ManifestModuleAttributes modules = {};
    STROV_ManifestModuleAttributes(&modules);
    kept->jar = jar;
    kept->addOpens = KeptCopy(modules.addOpens);
    kept->addExports = KeptCopy(modules.addExports);
    kept->enableNativeAccess = KeptCopy(modules.enableNativeAccess);
    kept->launcherAgentClass = KeptCopy(modules.launcherAgentClass);
}

// The attributes of the plan's JAR: as kept by an earlier stage, or read now. A JAR that cannot be read has none
// here; the VM says what is wrong with it when it looks for the main class.
static void ReadJarAttributes(LaunchPlan *plan) {
    JarAttributes &kept = plan->jarAttributes;
    if (kept.jar != nullptr && strcmp(kept.jar, plan->jarfile) == 0) return;
    ManifestSummary manifest = {};
    kept = JarAttributes{};
    if (STROV_ParseManifest(plan->jarfile, &manifest) == 0) KeepJarAttributes(plan->jarfile, &kept);
    else kept.jar = plan->jarfile;
    STROV_FreeManifest();
}

[[noreturn]] static void ReportMalformed(const char *jar, const char *attribute, const char *value,
                                         const AttributeCheck &check, const char *expected) {
    if (check.entryLength > 0)
        Fatal(kExitFailure, "Error: the %s attribute of the manifest of %s is malformed: \"%.*s\" is not %s",
              attribute, jar, static_cast<int>(check.entryLength), check.entry, expected);
    Fatal(kExitFailure, "Error: the %s attribute of the manifest of %s is malformed: \"%s\" is not %s", attribute,
          jar, value, expected);
}

// One "--add-opens=<module>/<package>=ALL-UNNAMED" (or "--add-exports=...") for each entry of a checked list.
static void AddModulePackageOptions(LaunchPlan *plan, const char *option, const char *value) {
    const char *at = value;
    for (;;) {
        while (IsBlank(*at)) at++;
        if (*at == '\0') return;
        const char *end = at;
        while (*end != '\0' && !IsBlank(*end)) end++;
        AddOption(plan, FormattedText("%s=%.*s=ALL-UNNAMED", option, static_cast<int>(end - at), at));
        at = end;
    }
}

static void PlanModulePackages(LaunchPlan *plan, const char *attribute, const char *option, const char *value) {
    if (value == nullptr) return;
    AttributeCheck check = CheckModulePackages(value);
    if (!check.fine) ReportMalformed(plan->jarfile, attribute, value, check, "<module>/<package>");
    AddModulePackageOptions(plan, option, value);
}

void PlanJarAttributes(LaunchPlan *plan, ReleaseGate &known) {
    if (plan->jarfile == nullptr) return;
    ReadJarAttributes(plan);
    const JarAttributes &kept = plan->jarAttributes;
    if (kept.addOpens == nullptr && kept.addExports == nullptr && kept.enableNativeAccess == nullptr &&
        kept.launcherAgentClass == nullptr)
        return;
    // A VM before modules, and a tool wrapper, run the JAR as they always did.
    if (!KnowsTodaysWords(known)) return;
    PlanModulePackages(plan, "Add-Opens", "--add-opens", kept.addOpens);
    PlanModulePackages(plan, "Add-Exports", "--add-exports", kept.addExports);
    if (kept.enableNativeAccess != nullptr) {
        AttributeCheck check = CheckNativeAccess(kept.enableNativeAccess);
        if (!check.fine)
            ReportMalformed(plan->jarfile, "Enable-Native-Access", kept.enableNativeAccess, check, "ALL-UNNAMED");
        if (known.release >= kNativeAccessRelease) AddOption(plan, "--enable-native-access=ALL-UNNAMED");
    }
    if (kept.launcherAgentClass != nullptr) {
        AttributeCheck check = CheckAgentClass(kept.launcherAgentClass);
        if (!check.fine)
            ReportMalformed(plan->jarfile, "Launcher-Agent-Class", kept.launcherAgentClass, check, "a class name");
        size_t length = 0;
        const char *name = Trimmed(kept.launcherAgentClass, &length);
        plan->launcherAgentClass = FormattedText("%.*s", static_cast<int>(length), name);
    }
}
