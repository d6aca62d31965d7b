// Record checks shared by the tests of the combined image: an exact,
// ordered list of expected records, and pointers as the log formats them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture.h"

namespace tvx::test {

inline constexpr int32_t kAnyNegative = INT32_MIN;  // the record's code is some failure status

// An expected record. A message ending in '*' is matched as a prefix.
struct Rec {
  std::string unit;
  uint16_t level;
  int32_t code;
  std::u16string message;
};

// Takes the captured records and compares them, in order, with `expected`.
inline void ExpectRecords(const std::vector<Rec>& expected) {
  const std::vector<Record> got = TakeRecords();
  ASSERT_EQ(got.size(), expected.size()) << Dump(got);
  for (size_t i = 0; i < got.size(); ++i) {
    const Rec& e = expected[i];
    SCOPED_TRACE(Dump({got[i]}));
    EXPECT_EQ(got[i].file, e.unit);
    EXPECT_EQ(got[i].level, e.level);
    if (e.code == kAnyNegative) {
      EXPECT_LT(got[i].code, 0);
    } else {
      EXPECT_EQ(got[i].code, e.code);
    }
    if (!e.message.empty() && e.message.back() == u'*') {
      EXPECT_EQ(got[i].message.substr(0, e.message.size() - 1),
                e.message.substr(0, e.message.size() - 1));
    } else {
      EXPECT_EQ(got[i].message, e.message);
    }
  }
}

// "0x%p" as the log writes it: sixteen upper-case hexadecimal digits.
inline std::u16string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return U16(buf);
}

// The records of a division that stopped at the root's end.
inline const Rec kXmlEnd{"libtarvex/tarvex_saxcontent", 105, 0, u"xml end."};
inline Rec Stopped(int line, int column) {
  return {"libtarvex/tarvex_saxerrorhandler", 100, 0,
          U16("SAX fatal error: [" + std::to_string(line) + ":" + std::to_string(column) +
              "]The parse was stopped by the content handler.")};
}
// The engine's own fatal error (its message text is libxml2's).
inline const Rec kEngineFatal{"libtarvex/tarvex_saxerrorhandler", 100, 0, u"SAX fatal error: [*"};
inline const Rec kNoBoundary{"tarvex/tarvex", 101, 0, u"findApplicationData() failed."};
inline const Rec kParseFailed{"tarvex/tarvex", 101, kAnyNegative, u"parse() failed."};

}  // namespace tvx::test
