// The processor cores this process may use, for sizing thread pools and parallel work.
#pragma once

namespace platform {

// The cores of the process's CPU affinity (taskset, systemd's CPUAffinity, a container's cpuset), else every
// core of the machine; at least 1. Threads beyond them only take turns on the same cores.
unsigned usableCores();

}  // namespace platform
