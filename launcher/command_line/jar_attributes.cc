/*
 * Reads the module and agent attributes of an executable JAR's manifest, checks each value, and
 * turns them into VM options and a launcher-agent plan. KeepJarAttributes copies the values out of
 * the manifest that STROV last parsed. ReadJarAttributes reuses that copy when it was made for the
 * same JAR path, and otherwise parses the manifest itself. PlanJarAttributes then returns early
 * when the JAR has none of these attributes or the VM predates today's words. Otherwise it checks
 * Add-Opens, Add-Exports, Enable-Native-Access and the agent's attributes in that order, and
 * ReportMalformed is called on the first bad value. Boot-Class-Path entries are decoded as URI
 * paths, resolved against the JAR's absolute directory and stripped of dot segments.
 */
#include "jar_attributes.h"

#include <string.h>
#include <unistd.h>

#include "file_read.h"
#include "option_list.h"
#include "report.h"
#include "text.h"

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static bool IsIdentifierStart(unsigned char c) {
    // Every byte from 0x80 up is accepted, so UTF-8 encoded names pass without being decoded.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

static bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool IsQualifiedName(const char *text, size_t length) {
    bool atStart = true;  // the next byte begins an identifier
    for (size_t i = 0; i < length; i++) {
        auto c = static_cast<unsigned char>(text[i]);
        // A dot is taken only right after an identifier byte: "a..b" fails at the second dot, and
        // ".a" fails at once.
        if (c == '.' && !atStart) {
            atStart = true;
        } else if (atStart ? IsIdentifierStart(c) : IsIdentifierPart(c)) {
            atStart = false;
        } else {
            return false;
        }
    }
    // A name ending in a dot, like "a.", fails here, and so does an empty text, because atStart is
    // still true.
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
    // The first slash splits the entry: "m/p/q" gives module "m" and package "p/q", which fails
    // because '/' is not an identifier byte.
    return IsQualifiedName(entry, moduleLength) && IsQualifiedName(slash + 1, length - moduleLength - 1);
}

// Scans blank-separated entries and stops at the first malformed one, returning its start and
// length so the message can quote only that entry; an empty or all-blank value is fine.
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
    // The sizeof counts the terminating NUL, so the - 1 compares against the 11 visible
    // characters.
    if (length == sizeof kAllUnnamed - 1 && memcmp(text, kAllUnnamed, length) == 0) return AttributeCheck{};
    // A length of 0 makes ReportMalformed quote the whole value as given, blanks included.
    return Malformed(value, 0);
}

AttributeCheck CheckAgentClass(const char *value) {
    size_t length = 0;
    const char *text = Trimmed(value, &length);
    return IsQualifiedName(text, length) ? AttributeCheck{} : Malformed(value, 0);
}

static bool IsWord(const char *text, size_t length, const char *word) {
    if (strlen(word) != length) return false;
    for (size_t i = 0; i < length; i++) {
        // Only ASCII capitals are lowered, and `word` is compared as written, so "TRUE" matches
        // "true" only because every word passed here is lowercase.
        char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) return false;
    }
    return true;
}

AttributeCheck CheckAgentBoolean(const char *value) {
    size_t length = 0;
    const char *text = Trimmed(value, &length);
    return IsWord(text, length, "true") || IsWord(text, length, "false") ? AttributeCheck{} : Malformed(value, 0);
}

static bool AgentBoolean(const char *value) {
    size_t length = 0;
    // A missing attribute reads as an empty text, which is not "true", so the capability is not
    // asked for.
    const char *text = value != nullptr ? Trimmed(value, &length) : "";
    return IsWord(text, length, "true");
}

// Whether `c` may stand in the path of a URI as it is: letters, digits, the marks and the path's punctuation,
// and bytes beyond ASCII (a URI's "other" characters).
static bool IsUriPathByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) return true;
    // '\0' is excluded because strchr finds the string's own terminator and would otherwise report
    // a match.
    return c != '\0' && strchr("-_.!~*'();:@&=+$,/", c) != nullptr;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// entry[0..length) decoded as the path of a URI, in a new block; null when it is no such path.
static char *DecodedUriPath(const char *entry, size_t length) {
    // A leading "//" would start an authority, not a path.
    if (length >= 2 && entry[0] == '/' && entry[1] == '/') return nullptr;
    if (entry[0] != '/') {
        const char *slash = static_cast<const char *>(memchr(entry, '/', length));
        size_t first = slash != nullptr ? static_cast<size_t>(slash - entry) : length;
        // For example, "c:x/y" has a ':' before its first '/', so it is read as a scheme and the
        // entry is skipped.
        if (memchr(entry, ':', first) != nullptr) return nullptr;  // a scheme, not a path
    }
    // Decoding never makes the text longer, since "%20" becomes one byte, so length + 1 always
    // leaves room for the terminator.
    char *decoded = static_cast<char *>(STROV_MemAlloc(length + 1));
    size_t n = 0;
    bool fine = true;
    for (size_t i = 0; fine && i < length; i++) {
        if (entry[i] == '%') {
            // The check i + 2 < length requires both hex digits to lie inside the entry, so a
            // trailing "%2" fails.
            int high = i + 2 < length ? HexDigit(entry[i + 1]) : -1;
            int low = high >= 0 ? HexDigit(entry[i + 2]) : -1;
            // "%00" is rejected because it would put a NUL inside the path; "a%20b" decodes to "a
            // b".
            fine = low >= 0 && (high != 0 || low != 0);
            // A byte is stored even after a failed escape, but the loop stops and the block is
            // freed below.
            decoded[n++] = static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            fine = IsUriPathByte(static_cast<unsigned char>(entry[i]));
            decoded[n++] = entry[i];
        }
    }
    if (!fine) {
        STROV_MemFree(decoded);
        return nullptr;
    }
    decoded[n] = '\0';
    return decoded;
}

// Removes the empty, "." and ".." segments of the absolute path `path`, in place; ".." stops at the root.
static void RemoveDotSegments(char *path) {
    // out never passes `at`, because each kept segment writes one '/' plus bytes that followed at
    // least one '/' in the source.
    size_t out = 0;  // path[0..out) is the result so far, each segment after a '/'
    const char *at = path;
    for (;;) {
        while (*at == '/') at++;
        if (*at == '\0') break;
        const char *end = at;
        while (*end != '\0' && *end != '/') end++;
        auto length = static_cast<size_t>(end - at);
        if (length == 2 && at[0] == '.' && at[1] == '.') {
            while (out > 0 && path[out - 1] != '/') out--;
            if (out > 0) out--;
        } else if (length != 1 || at[0] != '.') {
            path[out++] = '/';
            // memmove is used because the source and destination overlap within the same buffer.
            memmove(path + out, at, length);
            out += length;
        }
        at = end;
    }
    // When every segment was removed, as with "/./" or "/..", the result is the root "/".
    if (out == 0) path[out++] = '/';
    path[out] = '\0';
}

int BootClassPathEntries(const char *value, const char *jar, const char ***paths) {
    // The number of space-separated words bounds the number of entries and sizes the array;
    // skipped entries only lower the count. Only spaces separate entries here, not tabs.
    int words = 0;
    for (const char *at = value; *at != '\0'; at++)
        if (*at != ' ' && (at == value || at[-1] == ' ')) words++;
    *paths = static_cast<const char **>(STROV_MemAlloc(static_cast<size_t>(words) * sizeof(char *)));
    const char *slash = strrchr(jar, '/');
    // For "/opt/app/x.jar" the directory is "/opt/app", which is 8 bytes long.
    int directoryLength = slash != nullptr ? static_cast<int>(slash - jar) : 0;
    int count = 0;
    for (const char *at = value; *at != '\0';) {
        if (*at == ' ') {
            at++;
            continue;
        }
        const char *end = strchr(at, ' ');
        if (end == nullptr) end = at + strlen(at);
        char *decoded = DecodedUriPath(at, static_cast<size_t>(end - at));
        at = end;
        if (decoded == nullptr) continue;
        // With the JAR at "/opt/app/x.jar", "lib/a.jar" becomes "/opt/app/lib/a.jar", and
        // "../b.jar" becomes "/opt/b.jar" after the dot segments are removed.
        char *path = decoded[0] == '/' ? decoded : FormattedText("%.*s/%s", directoryLength, jar, decoded);
        if (path != decoded) STROV_MemFree(decoded);
        RemoveDotSegments(path);
        (*paths)[count++] = path;
    }
    return count;
}

// The copies must outlive STROV_FreeManifest, which the callers run once the manifest is no longer
// needed.
static const char *KeptCopy(const char *text) { return text != nullptr ? STROV_StringDup(text) : nullptr; }

void KeepJarAttributes(const char *jar, JarAttributes *kept) {
    ManifestModuleAttributes modules = {};
    STROV_ManifestModuleAttributes(&modules);
    kept->jar = jar;
    kept->addOpens = KeptCopy(modules.addOpens);
    kept->addExports = KeptCopy(modules.addExports);
    kept->enableNativeAccess = KeptCopy(modules.enableNativeAccess);
    kept->launcherAgentClass = KeptCopy(modules.launcherAgentClass);
    // The agent's attributes are copied only when the JAR names a launcher agent.
    if (kept->launcherAgentClass == nullptr) return;
    ManifestAgentAttributes agent = {};
    STROV_ManifestAgentAttributes(&agent);
    kept->bootClassPath = KeptCopy(agent.bootClassPath);
    kept->canRedefineClasses = KeptCopy(agent.canRedefineClasses);
    kept->canRetransformClasses = KeptCopy(agent.canRetransformClasses);
    kept->canSetNativeMethodPrefix = KeptCopy(agent.canSetNativeMethodPrefix);
}

// The attributes of the plan's JAR: as kept by an earlier stage, or read now. A JAR that cannot be read has none
// here; the VM says what is wrong with it when it looks for the main class.
static void ReadJarAttributes(LaunchPlan *plan) {
    JarAttributes &kept = plan->jarAttributes;
    // The kept copy is reused only when it was made for the same JAR path, so the manifest is not
    // parsed twice.
    if (kept.jar != nullptr && strcmp(kept.jar, plan->jarfile) == 0) return;
    ManifestSummary manifest = {};
    // The reset clears values left from any other JAR before the parse.
    kept = JarAttributes{};
    if (STROV_ParseManifest(plan->jarfile, &manifest) == 0) KeepJarAttributes(plan->jarfile, &kept);
    else kept.jar = plan->jarfile;
    STROV_FreeManifest();
}

[[noreturn]] static void ReportMalformed(const char *jar, const char *attribute, const char *value,
                                         const AttributeCheck &check, const char *expected) {
    // With an entry recorded, only that entry is quoted, e.g. "m" is not <module>/<package>;
    // otherwise the whole value is quoted.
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
        // "java.base/java.lang" becomes "--add-opens=java.base/java.lang=ALL-UNNAMED"; tabs
        // separate entries as well as spaces.
        AddOption(plan, FormattedText("%s=%.*s=ALL-UNNAMED", option, static_cast<int>(end - at), at));
        at = end;
    }
}

static void PlanModulePackages(LaunchPlan *plan, const char *attribute, const char *option, const char *value) {
    if (value == nullptr) return;
    AttributeCheck check = CheckModulePackages(value);
    // The whole list is checked before any option is added, so a malformed entry adds none of the
    // list's options.
    if (!check.fine) ReportMalformed(plan->jarfile, attribute, value, check, "<module>/<package>");
    AddModulePackageOptions(plan, option, value);
}

// One of the agent's "Can-..." attributes: whether it asks for the capability; a value that is neither true nor
// false ends the run.
static bool PlanAgentBoolean(const char *jar, const char *attribute, const char *value) {
    if (value == nullptr) return false;
    AttributeCheck check = CheckAgentBoolean(value);
    if (!check.fine) ReportMalformed(jar, attribute, value, check, "true or false");
    return AgentBoolean(value);
}

// The JAR's path from the root: relative paths of its "Boot-Class-Path" are resolved against its directory.
static const char *AbsoluteJarPath(const char *jar) {
    if (jar[0] == '/') return jar;
    char directory[kPathSize];
    // If the current directory cannot be found, the path is returned as given.
    if (getcwd(directory, sizeof directory) == nullptr) return jar;
    return FormattedText("%s/%s", directory, jar);
}

static void PlanLauncherAgent(LaunchPlan *plan, const JarAttributes &kept) {
    AttributeCheck check = CheckAgentClass(kept.launcherAgentClass);
    if (!check.fine)
        ReportMalformed(plan->jarfile, "Launcher-Agent-Class", kept.launcherAgentClass, check, "a class name");
    LauncherAgentPlan &agent = plan->launcherAgent;
    size_t length = 0;
    const char *name = Trimmed(kept.launcherAgentClass, &length);
    // The class name is stored without the blanks that the check allows around it.
    agent.agentClass = FormattedText("%.*s", static_cast<int>(length), name);
    agent.canRedefineClasses = PlanAgentBoolean(plan->jarfile, "Can-Redefine-Classes", kept.canRedefineClasses);
    agent.canRetransformClasses =
        PlanAgentBoolean(plan->jarfile, "Can-Retransform-Classes", kept.canRetransformClasses);
    agent.canSetNativeMethodPrefix =
        PlanAgentBoolean(plan->jarfile, "Can-Set-Native-Method-Prefix", kept.canSetNativeMethodPrefix);
    // Without a Boot-Class-Path attribute, the count and the array keep the values they had.
    if (kept.bootClassPath != nullptr)
        agent.bootClassPathCount =
            BootClassPathEntries(kept.bootClassPath, AbsoluteJarPath(plan->jarfile), &agent.bootClassPath);
}

void PlanJarAttributes(LaunchPlan *plan, ReleaseGate &known) {
    if (plan->jarfile == nullptr) return;
    ReadJarAttributes(plan);
    const JarAttributes &kept = plan->jarAttributes;
    // This return comes before KnowsTodaysWords, so the VM's release is asked only when the JAR
    // has an attribute to act on.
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
        // The value is checked on every release that takes today's words, but the option is added
        // only from kNativeAccessRelease on, since older VMs lack it.
        if (known.release >= kNativeAccessRelease) AddOption(plan, "--enable-native-access=ALL-UNNAMED");
    }
    if (kept.launcherAgentClass != nullptr) PlanLauncherAgent(plan, kept);
}
