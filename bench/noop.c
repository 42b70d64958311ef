/* The floor of a start-up: a dynamically linked program that does nothing. Given "--twice" it first executes
 * itself once more, found through /proc/self/exe and marked by an environment variable, as a launcher does
 * that must change its own library search path before it goes on. */
#include <stdlib.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv) {
    static char again[] = "NOOP_AGAIN=1";
    char self[4096];
    if (argc > 1 && getenv("NOOP_AGAIN") == NULL) {
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length < 0) return 1;
        self[length] = '\0';
        putenv(again);
        execve(self, argv, environ);
        return 1;
    }
    return 0;
}
