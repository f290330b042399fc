#include "common/vxReportError.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex hookMutex;
TReportErrorHook currentHook;

}  // namespace

void ReportError(const std::string& text) {
  TReportErrorHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = currentHook;
  }
  if (hook) {
    hook(text);
    return;
  }
  std::fprintf(stderr, "Error: %s\n", text.c_str());
}

TReportErrorHook SetReportErrorHook(TReportErrorHook hook) {
  std::lock_guard lock(hookMutex);
  TReportErrorHook previous = std::move(currentHook);
  currentHook = std::move(hook);
  return previous;
}
