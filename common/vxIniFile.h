// An ini document in memory: sections in square brackets, "key=value" lines.
//
// Section and key names are compared without regard to case. Every line of a loaded text is kept: writing one key
// changes only that key's line (or appends one), so comments, blank lines, foreign keys and the order of the file
// survive a save. Lines before the first section and lines without "=" are kept but never read. When a key occurs
// twice, the first occurrence wins on reading and is the one a write replaces; deleting removes all.
//
// Names and values containing CR, LF or NUL are refused with EIniFileError: they would inject lines.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// what() is English, for logs; Shown() is what a window shows, in the interface's language.
class EIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  EIniFileError(const std::string& english, std::string shown)
      : std::runtime_error(english), shown_(std::move(shown)) {}
  std::string Shown() const { return shown_.empty() ? std::string(what()) : shown_; }

 private:
  std::string shown_;
};

// A settings file the program run as root does not act on (SettingsFileRefusal): nothing is written into it.
class ESettingsFileRefused : public EIniFileError {
 public:
  explicit ESettingsFileRefused(const std::string& message) : EIniFileError(message, message) {}
};

// The text a window shows for an exception: Shown() of the settings errors, what() of any other.
std::string ShownMessage(const std::exception& error);

class TMemIniFile {
 public:
  TMemIniFile() = default;
  explicit TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  // The whole document; every line ends with the line break of the loaded text ("\n" by default).
  std::string GetText() const;
  void SetText(std::string_view text);
  void Clear();

  // Replaces the document with the file's text. A missing file gives an empty document and false; any other
  // error throws EIniFileError (so a writer never overwrites a file it could not read).
  bool LoadFromFile(const std::string& path);
  // Writes the document to a temporary file in the same folder and renames it over `path`. An existing file's
  // mode is kept; a new file gets mode 0640. Throws EIniFileError on failure; the old file is then unchanged.
  // A file that a program run as root refuses (SettingsFileRefusal) is not touched: ESettingsFileRefused.
  void SaveToFile(const std::string& path) const;

  bool ValueExists(std::string_view section, std::string_view key) const;
  // The value of the first occurrence of the key, trimmed of blanks; `fallback` when missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

  std::vector<std::string> ReadSections() const;                               // names as written, in order
  std::vector<std::string> ReadSection(std::string_view section) const;        // key names, first occurrences
  std::vector<std::string> ReadSectionValues(std::string_view section) const;  // "key=value" lines in order

 private:
  struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string raw;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
  };

  static Line ParseLine(std::string_view raw);
  // Index of the header line of each section named `section`, in order.
  std::vector<std::size_t> SectionHeaders(std::string_view section) const;
  std::size_t SectionEnd(std::size_t header) const;  // index after the section's last line
  const Line* FindKey(std::string_view section, std::string_view key) const;

  std::string fileName_;
  std::vector<Line> lines_;
  std::string lineBreak_ = "\n";
};
