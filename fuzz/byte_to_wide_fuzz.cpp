// ByteToWideChar on arbitrary bytes: the text it answers is terminated,
// exactly as long as it says, and well-formed UTF-16 (malformed input
// becomes U+FFFD, never a lone surrogate).
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "libtarvex/byte_to_wide.h"

using tvx::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char16_t* out = nullptr;
  const int64_t n = tvx::ByteToWideChar(data, size, &out);
  if (n <= 0) {
    Check(out == nullptr);
    return 0;
  }
  Check(out != nullptr && out[n - 1] == u'\0');
  Check(static_cast<uint64_t>(n - 1) <= size);  // never more units than bytes
  for (int64_t i = 0; i + 1 < n; ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      Check(i + 2 < n && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF);
      ++i;
    } else {
      Check(c < 0xDC00 || c > 0xDFFF);
    }
  }
  std::free(out);
  return 0;
}
