#include "server/core/vxMemIniFile.h"

#include "common/vxReportError.h"
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "server/core/vxServiceFuncs.h"

#include <algorithm>
#include <cstdio>

namespace {

// The original platform wrote dates in the German locale ("dd.mm.yyyy hh:nn:ss"); that form is read as well.
bool TryGermanDateTime(std::string_view text, TDateTimeDays& value) {
  std::string t = Trim(text);
  std::string date = t.substr(0, t.find(' '));
  std::string time = date.size() < t.size() ? Trim(std::string_view(t).substr(date.size())) : std::string();
  int d = 0, m = 0, y = 0;
  if (!TryStrToInt(GetToken(date, 1, '.'), d) || !TryStrToInt(GetToken(date, 2, '.'), m) ||
      !TryStrToInt(GetToken(date, 3, '.'), y) || TokenCount(date, '.') != 3 || y < 1000)
    return false;
  int h = 0, n = 0, sec = 0;
  if (!time.empty()) {
    int parts = TokenCount(time, ':');
    if (parts < 2 || parts > 3 || !TryStrToInt(GetToken(time, 1, ':'), h) || !TryStrToInt(GetToken(time, 2, ':'), n) ||
        (parts == 3 && !TryStrToInt(GetToken(time, 3, ':'), sec)))
      return false;
  }
  if (d < 1 || d > 31 || m < 1 || m > 12 || h < 0 || n < 0 || sec < 0) return false;
  char iso[48];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, sec);
  return TryIniTextToDateTime(iso, value);
}

std::string UnsupportedText(const char* operation, std::string_view ident, int type) {
  return std::string(operation) + ": Feld \"" + std::string(ident) + "\" - Datentyp " + std::to_string(type) +
         " wird nicht unterstützt!";
}

}  // namespace

TVariant TvxMemIniFile::ReadUserParam(std::string_view strSection, std::string_view strIdent,
                                      const TVariant& varDefault) const {
  const int type = varDefault.VarType();
  const bool supported = IsIntegerVarType(type) || IsFloatVarType(type) || type == varCurrency || type == varDate ||
                         type == varBoolean || type == varString || type == varUString;
  if (!supported) {
    ReportError(UnsupportedText("ReadUserParams", strIdent, type));
    return varDefault;
  }
  if (!ValueExists(strSection, strIdent)) return varDefault;
  std::string text = ReadString(strSection, strIdent, "");
  if (IsIntegerVarType(type)) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v) || (type != varInt64 && (v < INT32_MIN || v > INT32_MAX))) return varDefault;
    return TVariant::OfInteger(static_cast<TVarType>(type), v);
  }
  if (type == varBoolean) {
    int v = 0;
    return TryStrToInt(text, v) ? TVariant(v != 0) : varDefault;
  }
  if (IsFloatVarType(type) || type == varCurrency)
    return TVariant::OfFloat(static_cast<TVarType>(type), StrToFloatAnySep(text, 0));
  if (type == varDate) {
    TDateTimeDays v = 0;
    if (TryIniTextToDateTime(text, v) || TryGermanDateTime(text, v)) return TVariant::OfDate(v);
    return varDefault;
  }
  return TVariant::OfString(static_cast<TVarType>(type), text);
}

void TvxMemIniFile::WriteUserParam(std::string_view strSection, std::string_view strIdent, const TVariant& varWrite) {
  const int type = varWrite.VarType();
  std::string text;
  if (IsIntegerVarType(type))
    text = std::to_string(varWrite.AsInt64());
  else if (type == varBoolean)
    text = varWrite.AsBoolean() ? "1" : "0";
  else if (IsFloatVarType(type) || type == varCurrency)
    text = FloatToIniText(varWrite.AsDouble());
  else if (type == varDate)
    text = DateTimeToIniText(varWrite.AsDateTime());
  else if (type == varString || type == varUString)
    text = varWrite.AsString();
  else {
    DeleteKey(strSection, strIdent);
    ReportError(UnsupportedText("WriteUserParams", strIdent, type));
    return;
  }
  // Refuse a bad value before anything changes, then replace the key.
  TMemIniFile probe;
  probe.WriteString(strSection, strIdent, text);
  DeleteKey(strSection, strIdent);
  WriteString(strSection, strIdent, text);
}

void TvxMemIniFile::ClearSectionUserParam(std::string_view strSection) { EraseSection(strSection); }

void TvxMemIniFile::DeleteKeyUserParam(std::string_view strSection, std::string_view Key) {
  DeleteKey(strSection, Key);
}

void TvxMemIniFile::ReadSectionsUserParam(std::vector<std::string>& slSections) const { slSections = ReadSections(); }

void TvxMemIniFile::ReadSectionValuesListUserParam(std::string_view strSection, std::vector<std::string>& values,
                                                   int maxvalues, bool NoDuplicates) const {
  values.clear();
  std::vector<std::string> lines = ReadSectionValues(strSection);
  const std::size_t take = std::min(lines.size(), static_cast<std::size_t>(std::max(maxvalues, 0)));
  for (std::size_t i = 0; i < take; ++i) {
    std::string value = GetToken(lines[i], 2, '=');
    if (NoDuplicates && std::find(values.begin(), values.end(), value) != values.end()) continue;
    values.push_back(std::move(value));
  }
}

void TvxMemIniFile::WriteSectionValuesListUserParam(std::string_view strSection, const std::vector<std::string>& values,
                                                    int maxvalues) {
  // Check every value first so that a refused one leaves the old list in place.
  const std::size_t count = std::min(values.size(), static_cast<std::size_t>(std::max(maxvalues, 0)));
  TMemIniFile probe;
  for (std::size_t i = 0; i < count; ++i) probe.WriteString(strSection, std::to_string(i + 1), values[i]);
  EraseSection(strSection);
  for (std::size_t i = 0; i < count; ++i) WriteString(strSection, std::to_string(i + 1), values[i]);
}

void TvxMemIniFile::AddSectionValuesListUserParam(std::string_view strSection, const std::string& s, int maxvalues) {
  std::vector<std::string> values;
  ReadSectionValuesListUserParam(strSection, values, maxvalues, true);
  if (std::find(values.begin(), values.end(), s) != values.end()) return;
  values.insert(values.begin(), s);
  WriteSectionValuesListUserParam(strSection, values, maxvalues);
}
