// Helper functions that only the service uses: minute and version texts, tokens of delimited texts, wildcard
// matching and the clean-up of old files, hexadecimal texts, GUID checks, temporary report files and the local
// IP addresses. Plain functions without state, except the temporary-file list of vxFiles.h.
//
// "Characters" are Unicode code points of the UTF-8 texts; nothing here splits a UTF-8 sequence.
#pragma once

#include "common/vxString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- texts and numbers ----
// "-" before the text of a negative value. With `decimal`: the hours as a number with min..max decimals
// ("1.50" for 90 minutes, 2..2); without: "h:mm".
std::string MinutesToTimeText(std::int64_t minutes, bool decimal = false, int minDecimals = 2, int maxDecimals = 2,
                              char decimalSeparator = '.');
// "0." + n "0" + (max(n, m) - n) "#", at most nine of each ("0.00##"); "0." alone for 0, 0.
std::string DecimalsFormat(int minDecimals, int maxDecimals);
// Formats with a "0.00##" pattern: rounds half away from zero to all places, drops optional trailing zeros, and
// writes no separator when no decimals remain.
std::string FormatFloatPattern(double value, std::string_view pattern, char decimalSeparator = '.');
// Without leading and trailing blanks (only the blank character).
std::string TrimSpaces(std::string_view text);
// 1-based position of the first occurrence at or after `start` (0 counts as 1); 0 when none.
int PosFrom(std::string_view pattern, std::string_view text, int start);
// Token `index` (1-based; below 2 the first); tokens end at the separator, LF, CR or NUL; trimmed of blanks and of
// one pair of enclosing "'" or "\"". Empty when there are fewer tokens. No quoting protects a separator.
std::string ExtractToken(int index, std::string_view text, char separator);
std::string GetToken(std::string_view text, int index, char separator);
// 0 for an empty text, else 1 + the number of separators, LF, CR and NUL.
int TokenCount(std::string_view text, char separator);
// Every occurrence replaced, compared without case; the search resumes after the inserted text, so adjacent
// occurrences all go and a replacement containing the pattern cannot loop.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement);
// The text when at most n characters long; else its first n - 3 characters and "...".
std::string ShortenString(std::string_view text, int n);
// Hex text (the stored report templates): two upper-case hexadecimal digits per character code up to 255 (its
// Latin-1 byte); a character above 255 as the pairs of its UTF-8 bytes. Bytes that are not valid UTF-8 count as
// characters of their own.
std::string StringToHex(std::string_view text);
// The inverse: pairs from the start, each a byte. A run of pairs that is a valid UTF-8 sequence of a character
// above 255 becomes that character, every other byte the Latin-1 character of its code. A lone last digit is a
// code of its own; reading stops at a pair that is no hex. Returns UTF-8. Round-trips every text except a
// Latin-1 letter from "Ä" to "ô" followed by characters from U+0080 to U+00BF that together spell such a sequence
// (as "Ä°", which reads back as "İ").
std::string HexToString(std::string_view hex);
// An integer, else a number with "." or `decimalSeparator`.
bool IsNumeric(std::string_view text, char decimalSeparator = '.');
// Adds the amount to red, green and blue, stopping at 255; the top byte of the result is 0.
TColor LightenColor(TColor color, int amount);

// ---- GUIDs ----
// "{00000000-0000-0000-0000-000000000000}" with every "0" replaced by the digit d (for d above 0);
// MakeFilledGuid(1) is the empty marker GUID that stands for "none".
std::string MakeFilledGuid(int digit);

// ---- files, versions, network ----
// The size of the file, -1 when it does not exist.
std::int64_t GetFileSize64(const std::string& fileName);
// True when the folder exists.
bool IsPathDriveValid(const std::string& path);
// Name matches mask, compared in upper case: "*" any run, "?" one character; "*" and "*.*" (also as the rest of
// a mask) match everything. An empty mask matches nothing. Linear in the lengths (no backtracking blow-up).
bool MatchesWildcard(std::string_view name, std::string_view mask);
bool MatchesMaskRec(std::string_view name, std::string_view mask);
// Deletes the files (not folders) of `folder` matching `mask` whose last write lies before today's midnight minus
// `minAgeDays` (any age for 0), except those whose full path matches `excludeMask`; logs each into the program's
// plain log. Returns the number of files actually deleted.
int DeleteFilesByMask(const std::string& folder, std::string_view mask, int minAgeDays, std::string_view excludeMask);
// "major.minor" (short) or "major.minor.release.build" of the own program (empty name); empty when the file does not
// exist; "" for other files, which carry no version.
std::string GetVersionNumberText(const std::string& fileName, bool shortForm);
// A new, exclusively created empty file "<temp folder>/<prefix>XXXXXX<extension>" (mode 0600); the name is unique
// and no existing file or link is ever followed. With `remember` it is deleted at program end.
// Throws std::system_error when no file can be created.
std::string GetTempFileNameExt(std::string_view extension, std::string_view prefix, bool remember);
// The same in a given folder (report files in the program folder).
std::string CreateUniqueFile(const std::string& folder, std::string_view extension, std::string_view prefix,
                             bool remember);
// The IPv4 addresses of the up, non-loopback interfaces in dotted form: the first, or with `all` every one joined
// by CR LF; empty when there is none.
std::string GetLocalIPAddress(bool all);
std::vector<std::string> LocalIPv4Addresses();
