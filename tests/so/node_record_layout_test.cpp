// The node record as a caller of the shared library sees it: fields read
// through their byte offsets, not through the header's struct.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/zyrkaltarvex.h"

namespace {

// Parses a small document, has xpReadNode describe element a, and checks the record through fixed
// byte offsets, so that a change in field order, width or packing is noticed. At copies the bytes
// out because some fields, such as the pointer at 20, are not aligned. Str follows a text pointer
// and turns null into a visible marker.
template <class T>
T At(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

std::u16string Str(const void* record, size_t offset) {
  const auto* p = At<const char16_t*>(record, offset);
  return p ? std::u16string(p) : std::u16string(u"<null>");
}

TEST(NodeRecordLayout, FieldsSitAtTheirOffsets) {
  // The last field is an 8-byte pointer at 52, which gives 60 with no padding.
  static_assert(sizeof(XP_NODE_INFO) == 60 && sizeof(XP_ATTRIBUTE_INFO) == 16);
  const std::string image =
      "<cmd><a x=\"1\" y=\"2\"><![CDATA[v]]><b>one</b><c>two</c></a></cmd>";
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  ASSERT_EQ(xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                        image.size(), nullptr),
            RC_OK);
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(xpGetChild(root, u"a"), &info), RC_OK);
  const void* a = info;
  EXPECT_EQ(Str(a, 0), u"a");
  EXPECT_EQ(Str(a, 8), u"v");
  EXPECT_EQ(At<uint32_t>(a, 16), 1u);
  EXPECT_EQ(At<const void*>(a, 20), nullptr);
  ASSERT_EQ(At<uint64_t>(a, 28), 2u);
  const auto* attributes = At<const unsigned char*>(a, 36);
  EXPECT_EQ(Str(attributes, 0), u"x");
  EXPECT_EQ(Str(attributes, 8), u"1");
  EXPECT_EQ(Str(attributes + 16, 0), u"y");
  EXPECT_EQ(Str(attributes + 16, 8), u"2");
  ASSERT_EQ(At<uint64_t>(a, 44), 2u);
  const auto* children = At<const unsigned char*>(a, 52);
  EXPECT_EQ(Str(children, 0), u"b");
  EXPECT_EQ(Str(children, 8), u"one");
  // Child records lie side by side, so the second starts 60 bytes on.
  EXPECT_EQ(Str(children + 60, 0), u"c");
  EXPECT_EQ(Str(children + 60, 8), u"two");
  // Zero for plain text, where a with its CDATA section has 1.
  EXPECT_EQ(At<uint32_t>(children + 60, 16), 0u);
  xpCloseDoc(doc);
}

}  // namespace
