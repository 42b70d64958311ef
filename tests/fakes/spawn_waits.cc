// Preloaded into a launcher (LD_PRELOAD), makes posix_spawn return only once the process it started has ended:
// the background creation of a cache is then over before the run that started it goes on, as the fastest
// creation could be.
#include <dlfcn.h>
#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

extern "C" __attribute__((visibility("default"))) int posix_spawn(pid_t *pid, const char *path,
                                                                  const posix_spawn_file_actions_t *actions,
                                                                  const posix_spawnattr_t *attributes,
                                                                  char *const argv[], char *const envp[]) {
    using Spawn = int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                          char *const[], char *const[]);
    static const Spawn real = reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    int error = real(pid, path, actions, attributes, argv, envp);
    int status;
    if (error == 0)
        while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
        }
    return error;
}
