#include <signal.h>

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;

    raise(SIGABRT);
    /* Only reached when SIGABRT is ignored or handled. */
    return 0;
}
