/*
 * Writes the launcher's help texts to standard output. PrintUsage assembles the usage text in a
 * fixed order: the command forms, the data-model options, the VM flavours and the default VM from
 * the table passed in, and then the common options. PrintXUsage copies a text file that lies
 * beside the VM library, and PrintTodaysOptions adds the options of release 9 and later.
 * PrintXUsage is the only one that can fail: it warns and returns status 1.
 */
#include "usage.h"

#include <stdio.h>
#include <string.h>

#include "file_read.h"
#include "report.h"
#include "vm_flavour.h"

// Makes two passes over the table. The first lists every VM_KNOWN entry, plus entry 0 when it is
// VM_IF_SERVER_CLASS, so a default chosen by server class still appears. The second lists the
// VM_ALIASED_TO entries as deprecated synonyms, naming each one's alias target through
// DropFirstChar.
static void PrintVmFlavours(const KnownVMTable &vms) {
    for (int i = 0; i < vms.knownVMsCount; i++) {
        const KnownVM &vm = vms.knownVMs[i];
        if (vm.vmType == VM_KNOWN || (i == 0 && vm.vmType == VM_IF_SERVER_CLASS))
            printf("    %s\t  to select the \"%s\" VM\n", vm.name, DropFirstChar(vm.name));
    }
    // The loop starts at 1, so entry 0 is never listed as a synonym, even when it is aliased.
    for (int i = 1; i < vms.knownVMsCount; i++) {
        const KnownVM &vm = vms.knownVMs[i];
        if (vm.vmType == VM_ALIASED_TO)
            printf("    %s\t  is a synonym for the \"%s\" VM  [deprecated]\n", vm.name, DropFirstChar(vm.alias));
    }
}

// Entry 0 is taken as the default and read unconditionally, so the table must hold at least one
// entry. For VM_IF_SERVER_CLASS, TraceServerClassAnswer is called before the line is printed.
static void PrintDefaultVm(const KnownVMTable &vms) {
    const KnownVM &first = vms.knownVMs[0];
    if (first.vmType == VM_IF_SERVER_CLASS) TraceServerClassAnswer();
    printf("                  The default VM is %s.\n", DropFirstChar(first.name));
    printf("                  \n");
}

void PrintMachineDependentOptions(void) {
    static const char text[] =
        "    -d32          use a 32-bit data model if available\n"
        "\n"
        "    -d64          use a 64-bit data model if available\n";
    // sizeof counts the terminating 0, hence the -1. Each option line is 4 + 4 + 10 + 36 + 1 = 55
    // bytes, and two of them plus the blank line make 111. Editing the text without changing the
    // assert stops the build.
    static_assert(sizeof text - 1 == 111, "the data-model text is 111 bytes");
    fputs(text, stdout);
}

void PrintUsage(const KnownVMTable &vms) {
    // Both command forms print progname, which is always "java", not argv[0].
    printf("Usage: %s [-options] class [args...]\n"
           "           (to execute a class)\n"
           "   or  %s [-options] -jar jarfile [args...]\n"
           "           (to execute a jar file)\n"
           "\n"
           "where options include:\n",
           progname, progname);
    PrintMachineDependentOptions();
    PrintVmFlavours(vms);
    PrintDefaultVm(vms);
    // The %c receives ':', the separator that the class-path description names.
    printf("    -cp <class search path of directories and zip/jar files>\n"
           "    -classpath <class search path of directories and zip/jar files>\n"
           "                  A %c separated list of directories, JAR archives,\n"
           "                  and ZIP archives to search for class files.\n"
           "    -D<name>=<value>\n"
           "                  set a system property\n"
           "    -verbose[:class|gc|jni]\n"
           "                  enable verbose output\n"
           "    -version      print product version and exit\n"
           "    -version:<value>\n"
           "                  require the specified version to run\n"
           "    -showversion  print product version and continue\n"
           "    -orva-restrict-search | -orva-no-restrict-search\n"
           "                  include/exclude user private ORVAs in the version search\n"
           "    -? -help      print this help message\n"
           "    -X            print help on non-standard options\n"
           "    -ea[:<packagename>...|:<classname>]\n"
           "    -enableassertions[:<packagename>...|:<classname>]\n"
           "                  enable assertions\n"
           "    -da[:<packagename>...|:<classname>]\n"
           "    -disableassertions[:<packagename>...|:<classname>]\n"
           "                  disable assertions\n"
           "    -esa | -enablesystemassertions\n"
           "                  enable system assertions\n"
           "    -dsa | -disablesystemassertions\n"
           "                  disable system assertions\n"
           "    -agentlib:<libname>[=<options>]\n"
           "                  load native agent library <libname>, e.g. -agentlib:tallix\n"
           "                    see also, -agentlib:jdwp=help and -agentlib:tallix=help\n"
           "    -agentpath:<pathname>[=<options>]\n"
           "                  load native agent library by full pathname\n"
           "    -javaagent:<jarpath>[=<options>]\n"
           "                  load Java programming language agent, see java.lang.instrument\n"
           "    -splash:<imagepath>\n"
           "                  show splash screen with specified image\n",
           ':');
}

// Keeps jvmpath up to its last '/'. For example, "/opt/vm/lib/server/libjvm.so" gives
// "/opt/vm/lib/server/Xusage.txt". With no slash, dirLength is 0 and the path becomes
// "/Xusage.txt". The buffer leaves 16 bytes beyond kPathSize for the suffix, and snprintf
// truncates anything longer.
int PrintXUsage(const char *jvmpath) {
    char path[kPathSize + 16];
    const char *slash = strrchr(jvmpath, '/');
    int dirLength = slash != nullptr ? static_cast<int>(slash - jvmpath) : 0;
    snprintf(path, sizeof path, "%.*s/Xusage.txt", dirLength, jvmpath);

    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        Warn("Can't open %s", path);
        return 1;
    }
    // Copies in 128-byte blocks until fread returns 0, which happens at end of file or on a read
    // error. Both end the copy, and the function then returns 0.
    char block[128];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file)) > 0) fwrite(block, 1, count, stdout);
    fclose(file);
    return 0;
}

// fputs takes the text as it is, with no format, so a '%' in the text needs no escaping. This is
// printed after the usage text.
void PrintTodaysOptions(void) {
    fputs("\n"
          "and, on this VM (release 9 or later):\n"
          "    --class-path <path>, --class-path=<path>\n"
          "                  the same as -cp <path>\n"
          "    -p <path>, --module-path <path>\n"
          "                  the directories and JAR files of application modules\n"
          "    --upgrade-module-path <path>\n"
          "                  modules that replace modules of the runtime\n"
          "    --add-modules <module>[,<module>...]\n"
          "                  root modules to resolve besides the main module or class\n"
          "                  (also ALL-DEFAULT, ALL-SYSTEM, ALL-MODULE-PATH)\n"
          "    --limit-modules <module>[,<module>...]\n"
          "                  limit the modules the VM can see\n"
          "    --add-exports <module>/<package>=<other>[,<other>...]\n"
          "    --add-opens <module>/<package>=<other>[,<other>...]\n"
          "                  export or open a package to other modules (ALL-UNNAMED: the class path)\n"
          "    --add-reads <module>=<other>[,<other>...]\n"
          "                  let a module read other modules\n"
          "    --patch-module <module>=<file>[:<file>...]\n"
          "                  override a module's classes and resources\n"
          "    --enable-native-access <module>[,<module>...]\n"
          "                  let modules call native code (ALL-UNNAMED: the class path)\n"
          "    -m <module>[/<class>], --module <module>[/<class>]\n"
          "                  run the main class of a module (in place of a class or -jar)\n"
          "    <file>.java [args...], --source <release> <file> [args...]\n"
          "                  compile a program given as a source file, with the files beside it\n"
          "                  that it uses, and run it\n"
          "    --enable-preview\n"
          "                  let the program use the preview features of the VM's release\n"
          "    --version, --show-version\n"
          "                  print the version on standard output, and exit or go on\n"
          "    --help, -h    print this help message on standard output\n"
          "    --help-extra  print help on non-standard options\n"
          "    --list-modules\n"
          "                  list the modules the VM can see\n"
          "    -d <module>, --describe-module <module>\n"
          "                  describe a module\n"
          "    --dry-run     create the VM and load the main class, but do not run it\n"
          "    -XshowSettings[:all|vm|properties|locale|system|security[:all|properties|providers|tls]]\n"
          "                  show settings on standard error, then go on\n"
          "    --disable-@files\n"
          "                  read no more argument files\n"
          "Words in the variable KRAD_JAVA_OPTIONS come before the command line's.\n",
          stdout);
}
