// The program's clock: elapsed time since the program started, for the time
// lines of the console and the file and for the stage times of the benchmark.
// Reads no array and writes none.
#pragma once

// Milliseconds of elapsed time since the program started.
long clock_ms();

// The same clock in seconds, to the microsecond.
double clock_seconds();
