#include "tests/support/LeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions() { return ovtest::kLeakSuppressions; }
