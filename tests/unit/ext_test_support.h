// Shared checks of the extension-function tests: the string protocol read in
// two calls, "exactly one record" for refused arguments, and a traverser
// document made from an image in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"

namespace tvx::test {

// Reads a string result (size query, then fill) and checks both codes.
template <class Fn>
std::u16string TvxString(Fn fn) {
  uint32_t code = 99;
  const uint64_t length = fn(nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::u16string out(length + 1, u'#');
  EXPECT_EQ(fn(out.data(), out.size(), &code), length);
  EXPECT_EQ(code, RC_OK);
  EXPECT_EQ(out[length], u'\0');
  out.resize(length);
  return out;
}

// The records since the last check: exactly one, an error that starts
// "Bad parameter."
inline void ExpectOneArgumentRecord() {
  const std::vector<Record> records = TakeRecords();
  ASSERT_EQ(records.size(), 1u) << Dump(records);
  EXPECT_EQ(records[0].level, 101);
  EXPECT_EQ(records[0].message.rfind(u"Bad parameter.", 0), 0u) << records[0].messageUtf8();
}

inline void ExpectNoRecord() {
  const std::vector<Record> records = TakeRecords();
  EXPECT_TRUE(records.empty()) << Dump(records);
}

// Opens a traverser document on `image`; call under ASSERT_NO_FATAL_FAILURE.
inline void CreateTraverserDoc(const std::string& image, HTVXDOC* doc, HXPTRAVERSER* root) {
  ASSERT_EQ(xpCreateDoc(doc, root, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                        image.size(), nullptr),
            RC_OK);
}

}  // namespace tvx::test
