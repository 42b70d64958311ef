#include "class_data_background.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "class_data_finish.h"
#include "launch_plan.h"
#include "text.h"
#include "file_read.h"
#include "option_list.h"
#include "set_id.h"
#include "strov.h"
#include "thread_handoff.h"
#include "vm_library.h"

extern char **environ;

// The second argument of a background creation. Its descriptor 3 must also be an archive's lock it holds, so
// that no command line a user types is taken for one.
static const char kCreationWord[] = "--zarn-class-data-cache-creation";

// Where the background creation finds its files.
enum : int { kLockFd = 3, kConfigFd = 4, kTemporaryFd = 5, kStampTemporaryFd = 6, kDirectoryFd = 7, kFirstFree = 8 };

// The arguments: the word, the cache, what it is made from, the recording's classes, the VM library and the
// options.
static char **CreationArguments(const CreationOrder &order) {
    int count = 6 + order.optionCount;
    auto **argv = static_cast<char **>(STROV_MemAlloc((count + 1) * sizeof(char *)));
    char *madeFrom = FormattedText("%016llx", static_cast<unsigned long long>(order.madeFrom));
    char *classes = FormattedText("%ld", order.classes);
    const char *fixed[] = {order.executable, kCreationWord, order.archive, madeFrom, classes, order.vmLibrary};
    for (int i = 0; i < 6; i++) argv[i] = const_cast<char *>(fixed[i]);
    for (int i = 0; i < order.optionCount; i++) argv[6 + i] = const_cast<char *>(order.options[i]);
    argv[count] = nullptr;
    return argv;
}

// The environment without the variables in which the VM finds options of its own: the creation's VM gets
// exactly the options of its order.
static char **CreationEnvironment(void) {
    int count = 0;
    while (environ[count] != nullptr) count++;
    auto **envp = static_cast<char **>(STROV_MemAlloc((count + 1) * sizeof(char *)));
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (!StartsWith(environ[i], "JAVA_TOOL_OPTIONS=") && !StartsWith(environ[i], "_JAVA_OPTIONS="))
            envp[kept++] = environ[i];
    envp[kept] = nullptr;
    return envp;
}

// Standard streams on /dev/null, the order's files at descriptors 3 to 7 and nothing else: the tool's output
// pipe must reach its end when the tool ends, not when the cache is written. `moved` are the order's files at
// descriptors above 7, so that placing one cannot overwrite another.
static void PlaceFiles(posix_spawn_file_actions_t *actions, const int moved[5]) {
    posix_spawn_file_actions_init(actions);
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < 5; i++) posix_spawn_file_actions_adddup2(actions, moved[i], kLockFd + i);
    posix_spawn_file_actions_addclosefrom_np(actions, kFirstFree);
}

// A session of its own, every signal at its default action and none blocked: the VM's handlers of the run
// that ends do not apply to it.
static void Detach(posix_spawnattr_t *attributes) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_init(attributes);
    posix_spawnattr_setsigdefault(attributes, &all);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

const char *StartBackgroundCreation(const CreationOrder &order) {
    if (order.executable == nullptr) return "the launcher's own executable is unknown";
    int moved[5] = {order.lockFd, order.configFd, order.temporaryFd, order.stampTemporaryFd, order.directoryFd};
    for (int &fd : moved) fd = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    PlaceFiles(&actions, moved);
    Detach(&attributes);
    pid_t pid;
    int error = posix_spawn(&pid, order.executable, &actions, &attributes, CreationArguments(order),
                            CreationEnvironment());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : moved)
        if (fd >= 0) close(fd);
    if (error == 0) return nullptr;
    return FormattedText("the background creation cannot be started: %s", strerror(error));
}

bool IsBackgroundCreation(int argc, char **argv) {
    if (argc < 7 || strcmp(argv[1], kCreationWord) != 0) return false;
    char target[kPathSize];
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", kLockFd);
    ssize_t length = ReadLinkAt(AT_FDCWD, link, target, sizeof target);
    if (length < 5) return false;
    struct stat st;
    return strcmp(target + length - 5, ".lock") == 0 && fstat(kLockFd, &st) == 0 && S_ISREG(st.st_mode) &&
           flock(kLockFd, LOCK_EX | LOCK_NB) == 0;
}

// What the exit handler of the background creation needs, handed to it by on_exit.
struct Creation {
    ArchivePaths paths;
    CreationEnd end;
};

// At exit, once the VM has written the cache (status 0) or failed to: the creation ends as a run's does.
static void FinishBackgroundCreation(int status, void *data) {
    auto *creation = static_cast<Creation *>(data);
    AttemptRecord record = ReadAttempt(kLockFd);
    FinishCreatedArchive(creation->end, kTemporaryFd, status, &record);
}

struct CreationVm {
    LaunchPlan plan;
    VmEntryPoints entryPoints = {};
};

static int CreateVm(void *data) {
    auto *vm = static_cast<CreationVm *>(data);
    JavaVM *javaVm = nullptr;
    JNIEnv *env = nullptr;
    InitializeJVM(&vm->plan, &javaVm, &env, vm->entryPoints);
    // The VM ends the process once the cache is written; a VM that returns has written none.
    return 1;
}

int CreateInBackground(int argc, char **argv) {
    // The launcher keeps no archive when it runs set-user-ID, and creates none either.
    if (RunsSetId()) return 1;
    setpriority(PRIO_PROCESS, 0, 19);
    auto *creation = new (STROV_MemAlloc(sizeof(Creation))) Creation;
    if (!NameArchivePaths(argv[2], &creation->paths)) return 1;
    creation->paths.directory = kDirectoryFd;
    CreationEnd &end = creation->end;
    end = CreationEnd{&creation->paths, kLockFd, kTemporaryFd, kStampTemporaryFd, strtoull(argv[3], nullptr, 16),
                      argv[5], "", strtol(argv[4], nullptr, 10), FileName(argv[0])};
    auto *vm = new (STROV_MemAlloc(sizeof(CreationVm))) CreationVm;
    for (int i = 6; i < argc; i++) {
        if (StartsWith(argv[i], kClassPathOption)) end.classPath = argv[i] + strlen(kClassPathOption);
        AddOption(&vm->plan, argv[i]);
    }
    on_exit(FinishBackgroundCreation, creation);
    if (!LoadJavaVM(end.vmLibrary, &vm->entryPoints)) return 1;
    AddOption(&vm->plan, "-XX:AOTMode=create");
    AddOption(&vm->plan, FormattedText("-XX:AOTConfiguration=/proc/self/fd/%d", kConfigFd));
    AddOption(&vm->plan, FormattedText("-XX:AOTCache=/proc/self/fd/%d", kTemporaryFd));
    return ContinueInNewThread(CreateVm, 0, vm);
}
