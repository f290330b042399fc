#include "common/vxIniFile.h"

#include "common/vxFiles.h"
#include "common/vxString.h"
#include "common/vxTranslate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

void RefuseLineBreaks(std::string_view what, std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw EIniFileError(std::string(what) + " must not contain line breaks: \"" +
                        ReplaceExact(ReplaceExact(std::string(text), "\r", "\\r"), "\n", "\\n") + "\"");
}

constexpr TTextContext kIniFileTexts{"TvxIniFile"};

// What failed, in English for logs and in the interface's language for windows.
struct TIniAction {
  const char* english;
  const char* shown;  // "%1" the file, "%2" the system's reason
};
constexpr TIniAction kOpen{
    "Cannot open settings file",
    OV_TRANSLATE_NOOP("TvxIniFile", "Die Einstellungsdatei \"%1\" kann nicht geöffnet werden: %2")};
constexpr TIniAction kRead{
    "Cannot read settings file",
    OV_TRANSLATE_NOOP("TvxIniFile", "Die Einstellungsdatei \"%1\" kann nicht gelesen werden: %2")};
constexpr TIniAction kCreateTemp{
    "Cannot create a temporary file for",
    OV_TRANSLATE_NOOP("TvxIniFile", "Im Ordner der Einstellungsdatei \"%1\" kann keine Datei angelegt werden: %2")};
constexpr TIniAction kSetMode{"Cannot set the mode of",
                              OV_TRANSLATE_NOOP("TvxIniFile",
                                                "Die Rechte der Einstellungsdatei \"%1\" können nicht "
                                                "gesetzt werden: %2")};
constexpr TIniAction kSetOwner{"Cannot set the owner of",
                               OV_TRANSLATE_NOOP("TvxIniFile",
                                                 "Der Besitzer der Einstellungsdatei \"%1\" kann nicht "
                                                 "gesetzt werden: %2")};
constexpr TIniAction kWrite{"Cannot write settings file",
                            OV_TRANSLATE_NOOP("TvxIniFile",
                                              "Die Einstellungsdatei \"%1\" kann nicht geschrieben "
                                              "werden: %2")};
constexpr TIniAction kReplace{"Cannot replace settings file",
                              OV_TRANSLATE_NOOP("TvxIniFile",
                                                "Die Einstellungsdatei \"%1\" kann nicht ersetzt "
                                                "werden: %2")};

EIniFileError ErrnoError(const TIniAction& action, const std::string& path, int error) {
  return EIniFileError(std::string(action.english) + " \"" + path + "\": " + std::strerror(error),
                       WithArgs(kIniFileTexts(action.shown), {path, SystemErrorText(error)}));
}

}  // namespace

TMemIniFile::Line TMemIniFile::ParseLine(std::string_view raw) {
  Line line;
  line.raw = std::string(raw);
  std::string trimmed = Trim(raw);
  if (trimmed.empty() || trimmed.front() == ';') return line;
  if (trimmed.front() == '[') {
    std::size_t close = trimmed.find(']');
    line.kind = Line::Section;
    line.name = Trim(std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  std::size_t eq = trimmed.find('=');
  if (eq == std::string::npos || eq == 0) return line;
  line.kind = Line::Key;
  line.name = Trim(std::string_view(trimmed).substr(0, eq));
  line.value = Trim(std::string_view(trimmed).substr(eq + 1));
  if (line.name.empty()) line.kind = Line::Other;
  return line;
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.raw;
    text += lineBreak_;
  }
  return text;
}

void TMemIniFile::SetText(std::string_view text) {
  lines_.clear();
  lineBreak_ = "\n";
  std::size_t firstBreak = text.find('\n');
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') lineBreak_ = "\r\n";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines_.push_back(ParseLine(raw));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

void TMemIniFile::Clear() { lines_.clear(); }

bool TMemIniFile::LoadFromFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      Clear();
      return false;
    }
    throw ErrnoError(kOpen, path, errno);
  }
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw ErrnoError(kRead, path, error);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A UTF-8 byte-order mark written by other editors is not part of the first line.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  SetText(text);
  return true;
}

void TMemIniFile::SaveToFile(const std::string& path) const {
  namespace fs = std::filesystem;
  if (std::string refusal = SettingsFileRefusal(path); !refusal.empty()) throw ESettingsFileRefused(refusal);
  fs::path target(path);
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw ErrnoError(kCreateTemp, path, errno);

  auto fail = [&](const TIniAction& action) {
    int error = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    throw ErrnoError(action, path, error);
  };

  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) fail(kSetMode);
    // Keep the owner and group when allowed (a configuration run as root must not take the file over).
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) fail(kSetOwner);
  } else if (::fchmod(fd, 0640) != 0) {
    fail(kSetMode);
  }

  std::string text = GetText();
  if (WriteWhole(fd, text) != text.size()) fail(kWrite);
  if (::fsync(fd) != 0) fail(kWrite);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    throw ErrnoError(kWrite, path, error);
  }
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    throw ErrnoError(kReplace, path, error);
  }
}

std::vector<std::size_t> TMemIniFile::SectionHeaders(std::string_view section) const {
  std::vector<std::size_t> headers;
  const std::string name = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && SameText(lines_[i].name, name)) headers.push_back(i);
  return headers;
}

std::size_t TMemIniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
  return i;
}

const TMemIniFile::Line* TMemIniFile::FindKey(std::string_view section, std::string_view key) const {
  const std::string name = Trim(key);
  for (std::size_t header : SectionHeaders(section)) {
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines_[i].kind == Line::Key && SameText(lines_[i].name, name)) return &lines_[i];
  }
  return nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Line* line = FindKey(section, key);
  return line ? line->value : std::string(fallback);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  RefuseLineBreaks("A settings value", value);
  RefuseLineBreaks("A settings key", key);
  RefuseLineBreaks("A settings section", section);
  std::string sectionName = Trim(section), keyName = Trim(key);
  if (sectionName.empty() || sectionName.find(']') != std::string::npos)
    throw EIniFileError("Invalid settings section name \"" + std::string(section) + "\"");
  if (keyName.empty() || keyName.find('=') != std::string::npos || keyName.front() == '[' || keyName.front() == ';')
    throw EIniFileError("Invalid settings key name \"" + std::string(key) + "\"");

  const Line* existing = FindKey(sectionName, keyName);
  if (existing) {
    Line& line = lines_[static_cast<std::size_t>(existing - lines_.data())];
    line = ParseLine(line.name + "=" + std::string(value));
    return;
  }
  Line newLine = ParseLine(keyName + "=" + std::string(value));
  std::vector<std::size_t> headers = SectionHeaders(sectionName);
  if (!headers.empty()) {
    // After the section's last key line, so trailing blank lines and comments stay between the sections.
    std::size_t insertAt = headers.front() + 1;
    for (std::size_t i = headers.front() + 1, end = SectionEnd(headers.front()); i < end; ++i)
      if (lines_[i].kind == Line::Key) insertAt = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
    return;
  }
  if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(ParseLine(""));
  lines_.push_back(ParseLine("[" + sectionName + "]"));
  lines_.push_back(std::move(newLine));
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::vector<std::size_t> headers = SectionHeaders(section);
  for (auto h = headers.rbegin(); h != headers.rend(); ++h) {
    std::size_t end = SectionEnd(*h);
    for (std::size_t i = end; i-- > *h + 1;)
      if (lines_[i].kind == Line::Key && SameText(lines_[i].name, Trim(key)))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TMemIniFile::EraseSection(std::string_view section) {
  std::vector<std::size_t> headers = SectionHeaders(section);
  for (auto h = headers.rbegin(); h != headers.rend(); ++h)
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*h),
                 lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(*h)));
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind != Line::Section) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameText(n, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  for (std::size_t header : SectionHeaders(section)) {
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
      if (lines_[i].kind != Line::Key) continue;
      bool seen = false;
      for (const std::string& k : keys) seen = seen || SameText(k, lines_[i].name);
      if (!seen) keys.push_back(lines_[i].name);
    }
  }
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> values;
  for (std::size_t header : SectionHeaders(section))
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines_[i].kind == Line::Key) values.push_back(lines_[i].name + "=" + lines_[i].value);
  return values;
}

std::string ShownMessage(const std::exception& error) {
  if (const auto* settings = dynamic_cast<const EIniFileError*>(&error)) return settings->Shown();
  return error.what();
}
