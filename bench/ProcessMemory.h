// The resident size of a process as the kernel counts it, for the memory benchmarks.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace ovbench {

// VmRSS and VmHWM (its peak) in MiB of the process whose /proc folder is given ("self" or a process id); none
// once it has ended.
inline std::map<std::string, double> ResidentMemory(const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
  std::map<std::string, double> out;
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"VmRSS", "VmHWM"}) {
      if (line.rfind(key, 0) == 0) out[key] = std::atof(line.c_str() + line.find(':') + 1) / 1024.0;
    }
  }
  return out;
}

}  // namespace ovbench
