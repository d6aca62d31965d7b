// Reading a fuzzer's bytes as a stream of small decisions: numbers, flags and
// UTF-16 texts. Past the end every read answers zero or empty, so any input
// decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tvx::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}

  bool Empty() const { return n_ == 0; }
  size_t Remaining() const { return n_; }

  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  bool Flag() { return Byte() & 1; }
  // A number in [0, bound) (bound > 0).
  uint32_t Below(uint32_t bound) {
    uint32_t v = Byte();
    if (bound > 256) v = (v << 8) | Byte();
    return v % bound;
  }

  // A text of up to maxUnits units, length first. Bytes below 0xF0 stand for
  // themselves (so ASCII and Latin-1 are cheap to find); 0xF0 and above take
  // the next two bytes as one raw unit, which reaches surrogates and NULs.
  std::u16string Text(size_t maxUnits = 64) {
    size_t len = Below(static_cast<uint32_t>(maxUnits + 1));
    return Units(len);
  }
  // Everything left, decoded the same way.
  std::u16string Rest() { return Units(SIZE_MAX); }

 private:
  std::u16string Units(size_t len) {
    std::u16string s;
    while (s.size() < len && n_ > 0) {
      uint8_t b = Byte();
      if (b >= 0xF0) {
        uint16_t u = static_cast<uint16_t>(Byte() | (Byte() << 8));
        s.push_back(static_cast<char16_t>(u));
      } else {
        s.push_back(static_cast<char16_t>(b));
      }
    }
    // An embedded NUL ends the text as the library sees it; keep the text
    // honest about that so that what the library reads is what we built.
    size_t nul = s.find(u'\0');
    if (nul != std::u16string::npos) s.resize(nul);
    return s;
  }

  const uint8_t* p_;
  size_t n_;
};

// Stops the run with a finding when a property of the library's answer fails.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace tvx::fuzz
