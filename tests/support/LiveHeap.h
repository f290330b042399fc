// The bytes the process holds from its allocator right now, for tests of what a piece of work keeps in memory:
// under AddressSanitizer what its allocator counts as handed out (without its red zones and quarantine), else what
// glibc counts in every arena and in mapped blocks. Both count every thread.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (declared in its allocator_interface.h, which GCC does not install).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace ovtest {

inline std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace ovtest
