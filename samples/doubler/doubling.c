#include "doubling.h"

#include <string.h>

int32_t double_value(int32_t value)
{
    /* Shift the unsigned bit pattern, where dropping the top bit is defined,
       then read the 32 bits back as int32_t. int32_t is two's complement with
       no padding, so the copy gives exactly the wrapped result. */
    uint32_t bits = (uint32_t)value << 1;
    int32_t result;
    memcpy(&result, &bits, sizeof result);
    return result;
}
