// libFuzzer target: the ini parser and the typed reads over whatever text a settings file or the database holds.
// Properties: no crash or sanitizer report; the text of a parsed document parses to the same document; a write that
// is accepted reads back as written and leaves every other key's value unchanged.
#include "common/vxSettings.h"
#include "common/vxString.h"
#include "server/core/vxMemIniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TvxMemIniFile ini;
  ini.SetText(text);
  const std::string once = ini.GetText();
  TvxMemIniFile again;
  again.SetText(once);
  if (again.GetText() != once) std::abort();

  const TVariant defaults[] = {TVariant(7),
                               TVariant(true),
                               TVariant(1.5),
                               TVariant::OfDate(0),
                               TVariant("d"),
                               TVariant::OfInteger(varInt64, 1),
                               TVariant::OfFloat(varCurrency, 2)};
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      for (const TVariant& fallback : defaults) {
        try {
          ReadIniValue(ini, section, key, fallback);
        } catch (const EConvertError&) {}
        ini.ReadUserParam(section, key, fallback);
      }
    }
    std::vector<std::string> values;
    ini.ReadSectionValuesListUserParam(section, values, 5, true);
  }

  // Write a key named by the first line of the input and check it reads back without disturbing the rest.
  const std::string name = text.substr(0, std::min<std::size_t>(text.find('\n'), 16));
  const std::vector<std::string> sectionsBefore = ini.ReadSections();
  try {
    ini.WriteString("fuzz", name, "value");
    if (ini.ReadString("fuzz", name, "") != "value") std::abort();
    TvxMemIniFile reparsed;
    reparsed.SetText(ini.GetText());
    if (reparsed.ReadString("fuzz", name, "") != "value") std::abort();
    for (const std::string& section : sectionsBefore) {
      if (SameText(section, "fuzz")) continue;
      for (const std::string& key : again.ReadSection(section))
        if (reparsed.ReadString(section, key, "\x01") != again.ReadString(section, key, "\x02")) std::abort();
    }
  } catch (const EIniFileError&) {}
  return 0;
}
