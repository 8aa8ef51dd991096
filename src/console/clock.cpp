/*
 * Both readings measure from one steady-clock instant taken during static initialization, so they
 * agree with each other and never jump when the wall clock is changed.
 */
#include "console/clock.h"

#include <chrono>

// Taken when the program's static storage is initialized, before main.
static const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

long clock_ms()
{
    const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
    // duration_cast truncates toward zero, so 1999.9 ms of elapsed time reads as 1999.
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

double clock_seconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - kProgramStart;
    return std::chrono::duration<double>(elapsed).count();
}
