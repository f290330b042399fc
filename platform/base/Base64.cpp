#include "platform/base/Base64.h"

#include <array>

namespace platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::int8_t kSkip = -2;
constexpr std::int8_t kPad = -3;
constexpr std::int8_t kBad = -1;

using Table = std::array<std::int8_t, 256>;

constexpr Table MakeTable(const char (&alphabet)[65], bool blanksAndPadding) {
  Table table{};
  for (auto& entry : table) entry = kBad;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  if (blanksAndPadding) {
    table[' '] = table['\t'] = table['\r'] = table['\n'] = kSkip;
    table['='] = kPad;
  }
  return table;
}
constexpr Table kStandardTable = MakeTable(kAlphabet, true);
constexpr Table kUrlTable = MakeTable(kUrlAlphabet, false);

const Table& TableOf(Base64Alphabet alphabet) { return alphabet == Base64Alphabet::Url ? kUrlTable : kStandardTable; }

// Walks the text once; `emit` gets every 6-bit value. Returns the count of digits, or nullopt.
template <class Emit>
std::optional<std::uint64_t> Walk(std::string_view text, const Table& table, Emit&& emit) {
  std::uint64_t digits = 0;
  int padding = 0;
  for (char c : text) {
    const std::int8_t v = table[static_cast<unsigned char>(c)];
    if (v == kSkip) continue;
    if (v == kPad) {
      ++padding;
      continue;
    }
    if (v == kBad || padding > 0) return std::nullopt;
    emit(static_cast<std::uint32_t>(v));
    ++digits;
  }
  const std::uint64_t rest = digits % 4;
  // One digit alone carries no whole byte; padding never exceeds what completes the last group.
  if (rest == 1 || padding > 2 || (padding > 0 && (rest == 0 || rest + static_cast<std::uint64_t>(padding) != 4)))
    return std::nullopt;
  return digits;
}

}  // namespace

std::optional<std::uint64_t> Base64DecodedSize(std::string_view text, Base64Alphabet alphabet) {
  const auto digits = Walk(text, TableOf(alphabet), [](std::uint32_t) {});
  if (!digits) return std::nullopt;
  return *digits / 4 * 3 + (*digits % 4 == 0 ? 0 : *digits % 4 - 1);
}

std::optional<std::string> Base64Decode(std::string_view text, Base64Alphabet alphabet) {
  std::string out;
  const auto size = Base64DecodedSize(text, alphabet);
  if (!size) return std::nullopt;
  out.reserve(static_cast<std::size_t>(*size));
  std::uint32_t buffer = 0;
  int bits = 0;
  Walk(text, TableOf(alphabet), [&](std::uint32_t v) {
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  });
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve(Base64EncodedSize(bytes.size()));
  Base64Writer writer(out);
  writer.Write(bytes);
  writer.Finish();
  return out;
}

void Base64Writer::Write(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  const auto group = [this](std::uint32_t n) {
    const char digits[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63],
                            kAlphabet[n & 63]};
    out_.append(digits, 4);
  };
  std::size_t i = 0;
  // A group begun in the piece before is completed first.
  while (carried_ != 0 && i < bytes.size()) {
    if (carried_ == 2) {
      group((std::uint32_t{carry_[0]} << 16) | (std::uint32_t{carry_[1]} << 8) | byte(i++));
      carried_ = 0;
    } else {
      carry_[carried_++] = static_cast<unsigned char>(bytes[i++]);
    }
  }
  for (; i + 3 <= bytes.size(); i += 3) group((byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2));
  for (; i < bytes.size(); ++i) carry_[carried_++] = static_cast<unsigned char>(bytes[i]);
}

void Base64Writer::Finish() {
  if (carried_ == 0) return;
  std::uint32_t n = std::uint32_t{carry_[0]} << 16;
  if (carried_ == 2) n |= std::uint32_t{carry_[1]} << 8;
  const char digits[4] = {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63],
                          carried_ == 2 ? kAlphabet[(n >> 6) & 63] : '=', '='};
  out_.append(digits, 4);
  carried_ = 0;
}

}  // namespace platform
