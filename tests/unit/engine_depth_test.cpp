// One element depth limit for loads, the SAX reader and edits; trees at the
// limit are written, selected, copied and freed without deep recursion (run
// this test with a small stack, e.g. `ulimit -s 1024`, to see that).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libtarvex/engine/engine.h"
#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

Status LoadUtf8(Document& doc, const std::string& text) {
  bool ok = false;
  const Status s = doc.LoadUtf8(text.data(), text.size(), ok);
  return s == kOk && ok ? kOk : s;
}

TEST(EngineDepth, LoadsUpToTheLimitAndRefusesOneLevelMore) {
  Ref<Document> doc = NewDocument();
  ASSERT_EQ(LoadUtf8(*doc, Nested(kMaxElementDepth)), kOk);
  const std::string written = Serialized(*doc);
  EXPECT_EQ(written, Nested(kMaxElementDepth).replace(kMaxElementDepth * 3 - 3, 7, "<a/>") + "\r\n");
  Ref<Document> again = NewDocument();
  EXPECT_EQ(LoadUtf8(*again, written), kOk);

  Ref<Document> deeper = NewDocument();
  EXPECT_EQ(LoadUtf8(*deeper, Nested(kMaxElementDepth + 1)), kFalse);
  const ParseError& e = deeper->GetParseError();
  EXPECT_EQ(Utf8(e.reason), "Excessive depth in document: more than 4096 element levels.");
  EXPECT_EQ(static_cast<uint32_t>(e.errorCode), kParseErrorBase + 1);
  EXPECT_EQ(e.line, 1);
}

TEST(EngineDepth, TreeAtTheLimitIsSelectedCopiedAndFreed) {
  Ref<Document> doc = NewDocument();
  ASSERT_EQ(LoadUtf8(*doc, Nested(kMaxElementDepth)), kOk);
  Ref<NodeList> all;
  ASSERT_EQ(doc->SelectNodes(u"//a[not(ancestor::b)]", all), kOk);
  int64_t length = 0;
  ASSERT_EQ(all->GetLength(length), kOk);
  EXPECT_EQ(length, kMaxElementDepth);
  Ref<Node> deepest;
  ASSERT_EQ(all->GetItem(length - 1, deepest), kOk);
  EXPECT_EQ(deepest->ElementLevel(), kMaxElementDepth);
  Ref<NodeList> up;
  ASSERT_EQ(deepest->SelectNodes(u"ancestor::a", up), kOk);
  ASSERT_EQ(up->GetLength(length), kOk);
  EXPECT_EQ(length, kMaxElementDepth - 1);

  Ref<Node> copy, appended;
  ASSERT_EQ(Root(*doc)->CloneNode(true, copy), kOk);
  // The copy is as deep as the tree: it fits under no element of it.
  EXPECT_EQ(Root(*doc)->AppendChild(copy.get(), appended), kFail);
  EXPECT_EQ(Serialized(*doc).size(), Nested(kMaxElementDepth).size() - 3 + 2);
  all.reset();
  doc.reset();  // frees the tree while the copy and a node deep inside live on
  deepest.reset();
  copy.reset();
}

TEST(EngineDepth, EditsStopAtTheLimitInTheTreeAndOutside) {
  Ref<Document> doc = NewDocument();
  ASSERT_EQ(LoadUtf8(*doc, Nested(kMaxElementDepth - 1)), kOk);
  Ref<NodeList> leaves;
  ASSERT_EQ(doc->SelectNodes(u"//a[not(*)]", leaves), kOk);
  Ref<Node> leaf, child, grandchild, appended;
  ASSERT_EQ(leaves->GetItem(0, leaf), kOk);
  ASSERT_EQ(doc->CreateElement(u"c", child), kOk);
  ASSERT_EQ(doc->CreateElement(u"g", grandchild), kOk);
  ASSERT_EQ(child->AppendChild(grandchild.get(), appended), kOk);
  const std::string before = Serialized(*doc);
  // Two levels where one is left: refused, nothing moves.
  EXPECT_EQ(leaf->AppendChild(child.get(), appended), kFail);
  Ref<Node> text, removed;
  ASSERT_EQ(doc->CreateTextNode(u"t", text), kOk);
  ASSERT_EQ(leaf->AppendChild(text.get(), appended), kOk);
  EXPECT_EQ(leaf->ReplaceChild(child.get(), text.get(), removed), kFail);
  EXPECT_EQ(Serialized(*doc), before.substr(0, before.find("<a/>")) + "<a>t</a>" +
                                  before.substr(before.find("<a/>") + 4));
  // Non-element children and one level more are fine.
  EXPECT_EQ(leaf->AppendChild(grandchild.get(), appended), kOk);
  EXPECT_EQ(grandchild->ElementLevel(), kMaxElementDepth);
  Ref<Node> below;
  ASSERT_EQ(doc->CreateElement(u"x", below), kOk);
  EXPECT_EQ(grandchild->AppendChild(below.get(), appended), kFail);
  // Outside the tree the same count applies.
  Ref<Node> top = below;
  Status s = kOk;
  int levels = 1;
  while (s == kOk && levels <= kMaxElementDepth) {
    Ref<Node> parent;
    ASSERT_EQ(doc->CreateElement(u"o", parent), kOk);
    s = parent->AppendChild(top.get(), appended);
    if (s == kOk) ++levels, top = parent;
  }
  EXPECT_EQ(s, kFail);
  EXPECT_EQ(levels, kMaxElementDepth);
}

}  // namespace
}  // namespace tvx::engine::test
