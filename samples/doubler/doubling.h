#ifndef SAMPLES_DOUBLER_DOUBLING_H
#define SAMPLES_DOUBLER_DOUBLING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns value shifted left by one bit: twice the value in 32-bit
   two's-complement arithmetic, with the top bit lost. */
int32_t double_value(int32_t value);

#ifdef __cplusplus
}
#endif

#endif
