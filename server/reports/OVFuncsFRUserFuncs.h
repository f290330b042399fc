#pragma once
// The system's formatting functions, callable from report expressions ("[OVBuildClientname(...)]").
// Registered once in the global function registry that every report of the service uses.

#include <memory>
#include <string>
#include <vector>

#include "platform/report/Expression.h"

class TOVFRFunctionsNew {
 public:
  struct Entry {
    const char* name;
    const char* declaration;  // as a report designer shows it; parameter counts and defaults are read from it
    const char* description;
    bool works;  // false: a call answers an empty value, whatever its arguments
  };
  static constexpr const char* kCategory = "OVFuncs";

  // The thirty functions in registration order.
  static const std::vector<Entry>& Functions();

  // Registers every function in the registry (the engine's "script").
  explicit TOVFRFunctionsNew(platform::report::FunctionRegistry& script);

  // Computes a call by name (without regard to case). Missing trailing arguments take the declaration's
  // defaults; too few or too many arguments, or an unknown name, raise platform::report::ExpressionError.
  static platform::report::Value CallMethod(const std::string& methodName,
                                            const std::vector<platform::report::Value>& params,
                                            const platform::report::FormatSettings& formats);
};

// The global script unit: the built-in functions plus the thirty above. Made on first use, then only read.
std::shared_ptr<const platform::report::FunctionRegistry> OVReportFunctionRegistry();

// Helpers the functions are built on (also used by the report builder).
int OVReportDarkenColor(int color, int amount);
int OVReportLightenColor(int color, int amount);
// Throws std::range_error when a component leaves 0..255 (a lightening past full brightness).
int OVReportScaleColorValue(int color, double factor);
std::string OVReportMinutesToTimeText(int64_t minutes, bool decimal, int minDecimals, int maxDecimals,
                                      const platform::report::FormatSettings& formats);
