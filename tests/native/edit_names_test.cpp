// The native engine's name and namespace-name checks against the libxml2
// engine's acceptance of the same texts (both engines are linked here:
// Document::Create makes a libxml2 document).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/native/uri_reference.h"
#include "platform/utf.h"

namespace tvx::engine::native {
namespace {

class EditNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Document::Create(reference_), kOk); }

  // The libxml2 engine takes `qname` as an element name (in a namespace,
  // so that a prefix is allowed).
  bool ReferenceTakesQName(const std::u16string& qname) {
    Ref<Node> made;
    return reference_->CreateNode(kElementNode, qname.c_str(), u"urn:x", made) == kOk;
  }
  // ... and `ncname` as a processing-instruction target.
  bool ReferenceTakesNCName(const std::u16string& ncname) {
    Ref<Node> made;
    return reference_->CreateProcessingInstruction(ncname.c_str(), u"", made) == kOk;
  }
  // ... and `uri` as the namespace of a new element.
  bool ReferenceTakesUri(const std::u16string& uri) {
    Ref<Node> made;
    return reference_->CreateNode(kElementNode, u"a", uri.c_str(), made) == kOk;
  }

  Ref<Document> reference_;
};

std::u16string CodePoint(uint32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// Every character, as the first one of a name and after a letter.
TEST_F(EditNamesTest, EachCharacterIsTakenWhereTheLibxml2EngineTakesIt) {
  for (uint32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3FF) {
    std::u16string afterLetter(u"x");
    afterLetter += CodePoint(c);
    for (const std::u16string& name : {CodePoint(c), afterLetter}) {
      const std::string utf8 = text::ToUtf8(name.c_str());
      ASSERT_EQ(IsNCName(utf8), ReferenceTakesNCName(name)) << "U+" << std::hex << c;
      ASSERT_EQ(IsQName(utf8), ReferenceTakesQName(name)) << "U+" << std::hex << c;
    }
  }
}

TEST_F(EditNamesTest, ColonsAndLongerNames) {
  struct Case {
    const char16_t* name;
    bool ncname;
    bool qname;
  };
  const Case cases[] = {
      {u"a", true, true},
      {u"a:b", false, true},
      {u":a", false, false},
      {u"a:", false, false},
      {u"a::b", false, false},
      {u"a:b:c", false, false},
      {u"a:1", false, false},
      {u"_a.b-c\u00B7d", true, true},
      {u"p:\u0E01\u0E31", false, true},  // a combining character after a letter
      {u"\u0E31a", false, false},        // ... but not first
      {u"a\U00010000", false, false},    // beyond the Basic Multilingual Plane
      {u"a\xD800", false, false},        // an unpaired surrogate
      {u"", false, false},
  };
  for (const Case& c : cases) {
    const std::string utf8 = text::ToUtf8(c.name);
    EXPECT_EQ(IsNCName(utf8), c.ncname) << utf8;
    EXPECT_EQ(IsQName(utf8), c.qname) << utf8;
    if (c.name[0] != 0) {
      EXPECT_EQ(IsQName(utf8), ReferenceTakesQName(c.name)) << utf8;
    }
  }
  const QNameParts parts = SplitQName("p:l:x");
  EXPECT_EQ(parts.prefix, "p");
  EXPECT_EQ(parts.local, "l:x");
  EXPECT_EQ(SplitQName("l").prefix, "");
}

TEST_F(EditNamesTest, UriReferences) {
  const char16_t* cases[] = {
      u"",          u"urn:x",        u"http://a.example/b?c#d", u"http://[::1]:80/x",
      u"//a:",      u"a:b:c",        u"./a:b",                  u"a%2",
      u"a%2f",      u"urn:a b",      u"urn:\u00E9",             u"#",
      u"?",         u"http://a@b@c", u"s://@",                  u"s:[",
      u"s://[",     u"1a:b",         u"x:#[]",                  u"http://a:2147483647/",
      u"http://a:2147483648/",
  };
  for (const char16_t* uri : cases) {
    EXPECT_EQ(IsUriReference(text::ToUtf8(uri)), ReferenceTakesUri(uri))
        << platform::Utf16ToUtf8(uri);
  }
  // Random texts over the characters that matter to the grammar.
  const std::u16string alphabet = u"aZ09:/?#[]@!$&'()*+,;=%-._~ \u00E9Fx";
  std::mt19937 random(18);
  for (int i = 0; i < 20000; ++i) {
    std::u16string uri;
    for (size_t n = random() % 12; n > 0; --n) uri += alphabet[random() % alphabet.size()];
    ASSERT_EQ(IsUriReference(text::ToUtf8(uri.c_str())), ReferenceTakesUri(uri))
        << platform::Utf16ToUtf8(uri);
  }
}

}  // namespace
}  // namespace tvx::engine::native
