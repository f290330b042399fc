// libFuzzer target: the scrambler's decoder over any stored text (a password typed in plain, a damaged file).
// Properties: no crash or sanitizer report; what decodes and can be stored again scrambles back and decodes to itself.
#include "common/vxScrambler.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  const std::string plain = DecryptString(stored);
  if (ScramblerRefusal(plain).empty()) {
    const std::string encoded = EncryptString(plain);
    if (DecryptString(encoded) != plain) std::abort();
  }
  return 0;
}
