/*
 * Calls double_value once with 1, discards the result and exits with 0.
 */
#include "doubling.h"

int main(int argc, char **argv, char **envp)
{
    (void)argc;
    (void)argv;
    (void)envp;

    int32_t value = 1;
    (void)double_value(value);
    return 0;
}
