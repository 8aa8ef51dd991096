// The point where a product could be corrupted on purpose (see check.h). It
// has an object file of its own, so that a program that links its own
// check_fault_point (the tests of the checks) gets that one instead.
#include "longarith/check.h"

void check_fault_point(double*, int) {}
