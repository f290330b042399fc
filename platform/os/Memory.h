// The C library's allocator, tuned for a serving process.
#pragma once

namespace platform::os {

// Sets the C library's allocator for serving, once at the start of a serving process: memory freed at the end of a
// request stays with its thread for the next request instead of going back to the system each time (glibc hands
// back the top of a thread's heap as soon as 128 KiB lie free there, and a list answer frees more than that: the
// hand-back and the page faults of taking the memory again cost more than the request's own work). Blocks of
// 1 MiB and more still come from and go back to the system directly; a request that took much fresh memory (a
// large export) or a large request body trims the heaps once it is served (platform/web's sessions).
void setupAllocatorForServing();

}  // namespace platform::os
