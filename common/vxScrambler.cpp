#include "common/vxScrambler.h"

#include "common/vxString.h"
#include "common/vxTranslate.h"

#include <array>

// The configuration program shows these texts when it saves a password.
constexpr TTextContext kScramblerTexts{"vxScrambler"};

#ifndef OV_SCRAMBLER_KEY
#error "OV_SCRAMBLER_KEY must be defined by the build (common/common.cmake)"
#endif

namespace {

constexpr std::string_view kKey = OV_SCRAMBLER_KEY;

// The stored passwords of every installation depend on this order: never change it.
constexpr std::string_view kAlphabet = "S08jbvVtOnGRHYPUCNe9sTrMEgWKImzDolc6xy/QXwaidk71pf3Zq+5hAF2u4LJB";

constexpr bool IsFiveDigits(std::string_view key) {
  if (key.size() != 5) return false;
  for (char c : key)
    if (c < '0' || c > '9') return false;
  return true;
}
static_assert(IsFiveDigits(kKey), "OV_SCRAMBLER_KEY must be five decimal digits");

constexpr bool IsBase64Permutation(std::string_view alphabet) {
  constexpr std::string_view standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (alphabet.size() != standard.size()) return false;
  for (char c : standard)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return true;
}
static_assert(IsBase64Permutation(kAlphabet), "the scrambler alphabet must hold each Base64 character once");

// The key character for text position i: the key is walked cyclically, one key character per text character.
char16_t KeyAt(std::string_view key, std::size_t i) { return static_cast<unsigned char>(key[i % key.size()]); }

int AlphabetPosition(char c) {
  std::size_t p = kAlphabet.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

std::u16string Widen(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}

}  // namespace

std::string_view ScramblerKey() { return kKey; }

std::string_view ScramblerAlphabet() { return kAlphabet; }

std::u16string AddKeyShift(std::u16string_view text, std::string_view key) {
  std::u16string out(text);
  if (key.empty()) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] < 32) continue;
    int s = (out[i] - 32) + (KeyAt(key, i) - 32);
    if (s > 224) s -= 224;
    out[i] = static_cast<char16_t>(s + 32);
  }
  return out;
}

std::u16string SubKeyShift(std::u16string_view text, std::string_view key) {
  std::u16string out(text);
  if (key.empty()) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] < 32) continue;
    int d = (out[i] - 32) - (KeyAt(key, i) - 32);
    if (d < 0) d += 224;
    out[i] = static_cast<char16_t>(d + 32);
  }
  return out;
}

std::u16string XorWithKey(std::u16string_view text, std::string_view key) {
  std::u16string out(text);
  if (key.empty()) return out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] < 32) continue;
    char16_t x = static_cast<char16_t>(out[i] ^ KeyAt(key, i));
    if (x >= 32) out[i] = x;
  }
  return out;
}

std::string Encode64(std::u16string_view text) {
  std::string result;
  result.reserve((text.size() * 8 + 5) / 6);
  unsigned accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 255)
      throw EScramblerError("Encode64: character " + std::to_string(i + 1) + " has the code " +
                            std::to_string(text[i]) + ", which has no 8-bit form");
    accumulator = accumulator * 256 + text[i];
    bits += 8;
    while (bits > 5) {
      bits -= 6;
      result += kAlphabet[accumulator >> bits];
      accumulator &= (1u << bits) - 1;
    }
  }
  if (bits > 0) result += kAlphabet[accumulator << (6 - bits)];
  return result;
}

std::u16string Decode64(std::string_view encoded) {
  std::u16string result;
  result.reserve(encoded.size() * 6 / 8);
  unsigned accumulator = 0;
  int bits = 0;
  for (char c : encoded) {
    int digit = AlphabetPosition(c);
    if (digit < 0) break;
    accumulator = accumulator * 64 + static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      result += static_cast<char16_t>(accumulator >> bits);
      accumulator &= (1u << bits) - 1;
    }
  }
  return result;
}

std::u16string ScrambleWithKey(std::u16string_view text, std::string_view key, bool encode) {
  std::u16string scrambled = XorWithKey(AddKeyShift(text, key), key);
  return encode ? Widen(Encode64(scrambled)) : scrambled;
}

std::u16string UnscrambleWithKey(std::u16string_view text, std::string_view key, bool decode) {
  std::u16string scrambled(text);
  if (decode) {
    // A code above 255 is outside the alphabet, where decoding stops anyway.
    std::size_t end = 0;
    while (end < text.size() && text[end] <= 255) ++end;
    scrambled = Decode64(Narrow(text.substr(0, end)));
  }
  return SubKeyShift(XorWithKey(scrambled, key), key);
}

std::string ScramblerRefusal(std::string_view plain) {
  std::string latin1;
  if (!TryUtf8ToLatin1(plain, latin1))
    return kScramblerTexts(
        "Das Kennwort enthält Zeichen außerhalb von Latin-1 (ISO 8859-1) und kann nicht gespeichert werden.");
  std::u16string shifted = AddKeyShift(Widen(latin1), kKey);
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    if (shifted[i] > 255)
      return WithArgs(
          kScramblerTexts("Das Zeichen \"%1\" an Stelle %2 des Kennworts kann nicht gespeichert werden; bitte ein "
                          "anderes Zeichen verwenden."),
          {Latin1ToUtf8(latin1.substr(i, 1)), std::to_string(i + 1)});
  }
  return {};
}

std::string EncryptString(std::string_view plain) {
  std::string refusal = ScramblerRefusal(plain);
  if (!refusal.empty()) throw EScramblerError(refusal);
  std::string latin1;
  TryUtf8ToLatin1(plain, latin1);
  return Narrow(ScrambleWithKey(Widen(latin1), kKey, true));
}

std::string DecryptString(std::string_view encoded) {
  return Latin1ToUtf8(Narrow(UnscrambleWithKey(Widen(encoded), kKey, true)));
}
