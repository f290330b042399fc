#include "platform/os/Memory.h"

#include <malloc.h>

namespace platform::os {

void setupAllocatorForServing() {
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

}  // namespace platform::os
