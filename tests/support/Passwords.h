// The one place where tests lower the bcrypt cost: hashing at the product's cost would make every seeded
// user and every login take a noticeable part of a second.
#pragma once

#include "server/core/OVFuncs.h"

namespace ovtest {

inline void LowerBcryptCost() {
  OVAllowLowBcryptCostForTests(4);
  OVSetBcryptCost(4);
}

}  // namespace ovtest
