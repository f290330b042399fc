// The scrambler of stored passwords: a keyed character shift, a keyed XOR and a 6-bit text encoding.
//
// It keeps passwords in the settings file from being readable at a glance; it is no cipher. Both programs must use
// the same key and alphabet: the key is the build setting OV_SCRAMBLER_KEY (five digits), the alphabet is fixed in
// vxScrambler.cpp. Plain texts are UTF-8; the steps work on character codes 0..255 (Latin-1), so EncryptString
// refuses characters above U+00FF and characters whose shifted code would leave the 8-bit range, with
// EScramblerError, instead of storing a value that cannot be read back.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class EScramblerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Scrambles and encodes with the programs' key. Throws EScramblerError for a text it cannot store.
std::string EncryptString(std::string_view plain);
// Decodes and unscrambles with the programs' key. Decoding stops silently at the first character outside the
// alphabet (a password typed in plain unscrambles to an unrelated text). Never throws.
std::string DecryptString(std::string_view encoded);
// Empty when EncryptString would accept the text, else the reason it would refuse it.
std::string ScramblerRefusal(std::string_view plain);

// The five-digit key both programs use.
std::string_view ScramblerKey();
// The encoding alphabet: the 64 Base64 characters in the programs' own order.
std::string_view ScramblerAlphabet();

// The steps, on texts of 16-bit character codes (std::u16string), as stored data needs them.
std::u16string AddKeyShift(std::u16string_view text, std::string_view key);
std::u16string SubKeyShift(std::u16string_view text, std::string_view key);
std::u16string XorWithKey(std::u16string_view text, std::string_view key);
// Packs 8-bit codes MSB first into 6-bit digits without padding; throws EScramblerError for a code above 255.
std::string Encode64(std::u16string_view text);
std::u16string Decode64(std::string_view encoded);
// AddKeyShift, XorWithKey, then (with `encode`) Encode64, whose digits are returned as codes.
std::u16string ScrambleWithKey(std::u16string_view text, std::string_view key, bool encode);
// (With `decode`) Decode64 of the codes (each taken as a character), then XorWithKey, then SubKeyShift.
std::u16string UnscrambleWithKey(std::u16string_view text, std::string_view key, bool decode);
