// String, GUID and conversion helpers shared by both programs.
//
// Texts are UTF-8 std::string throughout. Case-insensitive operations fold ASCII and the Latin-1 letters
// (U+00C0..U+00FE), whose upper and lower forms have the same UTF-8 length, so byte positions found on the
// folded copy are valid in the original text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// ---- case and trimming ----
std::string AnsiLowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);  // equal without regard to case
std::string Trim(std::string_view text);                // blanks and control characters at both ends

// ---- numbers ----
// Decimal text padded with "0" so that the whole text, sign included, has at least `width` characters.
std::string IntToStrPadded(std::int64_t value, int width);
// Decimal (optionally signed) or hexadecimal ("$1F", "0x1F") integer; surrounding blanks allowed.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToInt(std::string_view text, int& value);  // as above, 32-bit range
int StrToIntDef(std::string_view text, int fallback);
// Shortest text that reads back to the same double, always with "." as decimal separator.
std::string FloatToIniText(double value);
// Strict: the whole trimmed text must be a number with "." as separator.
bool TryIniTextToFloat(std::string_view text, double& value);

// ---- replacing and removing ----
// Every occurrence of `pattern` compared without case. After a replacement at p the next search starts on the
// last inserted character, and a match found exactly there ends the replacing (so "aaaa"/"aa"/"a" gives "aaa").
std::string ReplaceIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement);
std::string ReplaceExact(std::string_view text, std::string_view pattern, std::string_view replacement);
// The text without every character (code point) that occurs in `characters`.
std::string RemoveChars(std::string_view characters, std::string_view text);

// ---- GUID texts ----
// Removes "{" and "}" and, when asked, "-".
std::string CleanGUIDString(std::string_view text, bool removeHyphens);
// 32 characters get hyphens (8-4-4-4-12); 36 characters then get braces; other lengths stay unchanged.
std::string NormalizeGUIDString(std::string_view text);
// A new random (version 4) GUID in braces with upper-case hexadecimal digits, 38 characters.
std::string NewGUIDString();
// True for the braced 38-character form with hexadecimal digits.
bool IsGUIDText(std::string_view text);

// ---- delimited fields ----
// Field `index` (1-based; below 2 means the first) of a text whose fields are separated by `separator` and may be
// enclosed in `quote`; a field also ends at LF, CR or NUL. Empty when the text has fewer fields.
std::string ExtractDelimitedField(int index, std::string_view text, char separator, char quote);
// ExtractDelimitedField with the first character of `separator` and the double quote.
std::string GetDelimitedField(std::string_view text, int index, std::string_view separator);
int GetDelimitedFieldInt(std::string_view text, int index, std::string_view separator);  // 0 when no integer

// ---- sizes and counts ----
// "1.5 KB", "2.0 MB", "1.0 GB", "1023 Byte"; negative counts give "<n> Byte".
std::string BytesToStr(std::int64_t bytes, char decimalSeparator = '.');
// 0 for an empty text, else occurrences of `character` plus one (the number of parts it separates).
int CountChar(std::string_view text, char character);
int CenterOffset(int outer, int inner);

// ---- code pages ----
// Latin-1 code points (0..255) to UTF-8 and back; the reverse refuses code points above 255.
std::string Latin1ToUtf8(std::string_view latin1);
bool TryUtf8ToLatin1(std::string_view utf8, std::string& latin1);

// ---- colours ----
// A display colour: red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;

class EColorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TColor RGBToColor(int red, int green, int blue);
// Subtracts `amount` from red, green and blue, stopping at 0; the top byte of the result is 0.
TColor DarkenColor(TColor color, int amount);
// Hexcone model. `hue` is in degrees [0, 360) or NaN (undefined) for grey; saturation 0..1; value 0..255.
void RGBToHSV(double red, double green, double blue, double& hue, double& saturation, double& value);
// Throws EColorError when the saturation is 0 and the hue is defined.
void HSVtoRGB(double value, double saturation, double hue, double& red, double& green, double& blue);
// Multiplies the colour's value (brightness) by `factor`; throws std::out_of_range past full brightness.
TColor ScaleColorValue(TColor color, double factor);
