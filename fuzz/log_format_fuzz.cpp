// The log formatter with a format and arguments from the input, into a
// buffer of the input's capacity: it must answer -1 or a length that fits
// with its terminator, and never write past the capacity.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "logging/log_format.h"

using tvx::fuzz::Check;
using tvx::log::LogArg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvx::fuzz::FuzzInput in(data, size);
  const size_t capacity = 1 + in.Below(tvx::log::kMessageBufferUnits + 8);
  const uint32_t argCount = in.Below(6);
  std::vector<std::u16string> strings;
  strings.reserve(argCount);
  std::vector<LogArg> args(argCount);
  for (LogArg& a : args) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in.Byte();
    switch (in.Below(5)) {
      case 0: a = LogArg::From(static_cast<int64_t>(bits)); break;
      case 1: a = LogArg::From(bits); break;
      case 2: a = LogArg::From(reinterpret_cast<const void*>(bits)); break;
      case 3: a = LogArg::From(static_cast<const char16_t*>(nullptr)); break;
      default: a = LogArg::From(static_cast<const char16_t*>(strings.emplace_back(in.Text(200)).c_str()));
    }
  }
  const std::u16string format = in.Rest();
  std::vector<char16_t> out(capacity + 1, u'#');
  const long n = tvx::log::FormatLogMessage(out.data(), capacity, format.c_str(),
                                            args.empty() ? nullptr : args.data(), argCount);
  Check(n >= -1);
  if (n >= 0) Check(static_cast<size_t>(n) < capacity && out[n] == u'\0');
  Check(out[capacity] == u'#');
  return 0;
}
