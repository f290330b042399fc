// What LeakSanitizer is not to report: fontconfig and pango keep process-wide caches (one-time allocations) that it
// would report at exit. Linked into the tests that load them (LeakSuppressions.cpp), and handed to the real service
// program that ServiceProcess runs, whose exit code says how it stopped.
#pragma once

namespace ovtest {

inline constexpr const char* kLeakSuppressions =
    "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\n"
    "leak:libharfbuzz.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgsf-1.so\n";

}  // namespace ovtest
