// TvxMemIniFile: an ini document in memory with typed values and short most-recently-used lists.
//
// The system configuration loads the settings text stored in the database into one (SetText) and reads its typed
// values; nothing is written to a file unless the caller saves it. Typed values follow the default's type code:
//   integers (2, 3, 16..20)  decimal; a text that is no integer reads as the default
//   floats, currency (4-6)   written with "."; read back accepting "," or ".", 0 when the text is no number
//   date-time (7)            written "yyyy-mm-dd hh:nn:ss"; read in that form or "dd.mm.yyyy[ hh:nn[:ss]]",
//                            the default when the text is no date
//   Boolean (11)             "1"/"0"; any non-zero integer is true, a non-number the default
//   strings (256, 258)       the text
//   anything else            reported through ReportError; a read gives the default, a write removes the key
// A most-recently-used list is a section whose keys "1", "2", ... hold the values in order.
#pragma once

#include "common/vxIniFile.h"
#include "common/vxVariant.h"

#include <string>
#include <string_view>
#include <vector>

class TvxMemIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;

  // The property Text: the whole document, and replacing it with a parsed text.
  std::string Text() const { return GetText(); }

  TVariant ReadUserParam(std::string_view strSection, std::string_view strIdent, const TVariant& varDefault) const;
  // Deletes the key, then writes the typed value (values with CR or LF throw EIniFileError).
  void WriteUserParam(std::string_view strSection, std::string_view strIdent, const TVariant& varWrite);

  void ClearSectionUserParam(std::string_view strSection);
  void DeleteKeyUserParam(std::string_view strSection, std::string_view Key);
  void ReadSectionsUserParam(std::vector<std::string>& slSections) const;

  // The values of the first `maxvalues` lines of the section, each the second "="-token of its line (trimmed,
  // one pair of enclosing quotes removed), repeats dropped with `NoDuplicates`. A value holding "=" therefore
  // comes back as the text up to its own first "=".
  void ReadSectionValuesListUserParam(std::string_view strSection, std::vector<std::string>& values, int maxvalues,
                                      bool NoDuplicates) const;
  // Replaces the section by keys "1".."n" holding the first `maxvalues` strings.
  void WriteSectionValuesListUserParam(std::string_view strSection, const std::vector<std::string>& values,
                                       int maxvalues);
  // Puts `s` in front of the list unless it is already in it (case-sensitive); the oldest value beyond
  // `maxvalues` falls off. A value already present keeps its place.
  void AddSectionValuesListUserParam(std::string_view strSection, const std::string& s, int maxvalues);
};
