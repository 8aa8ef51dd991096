// Products corrupted on purpose, for the tests of the product checks: a
// program that links fault_hook.cpp replaces the library's check_fault_point
// (which does nothing) with one that hands every product to g_fault_hook,
// when it is set, right after the product is formed and before its check.
#pragma once

extern void (*g_fault_hook)(double* product, int len);
