// The clock of the timed trace lines ("%ld micro seconds to ...").
#pragma once

// The monotonic clock in microseconds while tracing, else 0: an untraced run measures nothing. A step's time
// is the difference of two readings.
long TraceClock(void);
