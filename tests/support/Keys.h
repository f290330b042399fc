// Deterministic test keys "{K0000000-0000-4000-8000-0000000000NN}"; the kind is a hexadecimal letter or digit
// that tells the tables apart when a test fails.
#pragma once

#include <cstdio>
#include <string>

namespace ovtest {

inline std::string Key(char kind, int number) {
  char text[48];
  std::snprintf(text, sizeof text, "{%c0000000-0000-4000-8000-%012d}", kind, number);
  return text;
}

}  // namespace ovtest
