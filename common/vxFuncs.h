// The shared helper unit of both programs: typed settings (ini files, the per-user registry), files, log files and
// version information, the password scrambler and the error-reporting hook. Each topic has its own header; this
// one gathers them under the unit's name.
#pragma once

#include "common/vxFiles.h"
#include "common/vxIniFile.h"
#include "common/vxReportError.h"
#include "common/vxScrambler.h"
#include "common/vxSettings.h"
#include "common/vxVariant.h"
