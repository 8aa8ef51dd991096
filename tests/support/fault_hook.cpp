/*
 * Passes the product given to check_fault_point on to g_fault_hook when set.
 */
#include "support/fault_hook.h"

#include "longarith/check.h"

void (*g_fault_hook)(double* product, int len) = nullptr;

void check_fault_point(double* product, int count)
{
    if (g_fault_hook != nullptr) g_fault_hook(product, count);
}
