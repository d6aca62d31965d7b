// Small helpers shared by the engine tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/engine_testing.h"
#include "platform/utf.h"

namespace tvx::engine::test {

inline Ref<Document> NewDocument() {
  Ref<Document> doc;
  EXPECT_EQ(Document::Create(doc), kOk);
  return doc;
}

// Loads UTF-16 text; an empty Ref when the load fails.
inline Ref<Document> Parse(const std::u16string& text) {
  Ref<Document> doc = NewDocument();
  bool ok = false;
  const Status s = doc->LoadXML(text.c_str(), ok);
  // A load answers twice, by its status and by ok, and both must be good. Callers test the
  // returned Ref before using it.
  if (s != kOk || !ok) return {};
  return doc;
}

inline std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

inline std::string Serialized(Document& doc) {
  std::string bytes;
  EXPECT_EQ(doc.Serialize(bytes), kOk);
  return bytes;
}

inline std::string NameOf(Node& node) {
  std::u16string name;
  EXPECT_EQ(node.GetNodeName(name), kOk);
  return Utf8(name);
}

inline std::string TextOf(Node& node) {
  std::u16string text;
  EXPECT_EQ(node.GetText(text), kOk);
  return Utf8(text);
}

// Walks the top-level nodes past a declaration, comments and processing instructions to the first
// element. A document without one gives an empty Ref, because the walk stops at the first status
// other than kOk.
inline Ref<Node> Root(Document& doc) {
  Ref<Node> docNode, child;
  EXPECT_EQ(doc.GetDocumentNode(docNode), kOk);
  for (Status s = docNode->GetFirstChild(child); s == kOk;) {
    int32_t type = 0;
    child->GetNodeType(type);
    if (type == kElementNode) return child;
    // A separate Ref receives the sibling, so child is still held while its own method runs.
    Ref<Node> next;
    s = child->GetNextSibling(next);
    child = next;
  }
  return {};
}

// Names of the nodes a list holds, in list order.
inline std::vector<std::string> Names(NodeList& list) {
  std::vector<std::string> names;
  int64_t n = 0;
  EXPECT_EQ(list.GetLength(n), kOk);
  for (int64_t i = 0; i < n; ++i) {
    Ref<Node> item;
    EXPECT_EQ(list.GetItem(i, item), kOk);
    // An item that could not be read is left out, so the result is then shorter than the list's
    // length.
    if (item) names.push_back(NameOf(*item));
  }
  return names;
}

inline std::vector<std::string> ChildNames(Node& node) {
  Ref<NodeList> list;
  EXPECT_EQ(node.GetChildNodes(list), kOk);
  return Names(*list);
}

// The result is empty when nothing matches. Many tests dereference it at once, so their paths must
// name nodes that exist.
inline Ref<Node> SelectFirst(Node& context, const char16_t* xpath) {
  Ref<NodeList> list;
  EXPECT_EQ(context.SelectNodes(xpath, list), kOk);
  Ref<Node> item;
  if (list) list->GetItem(0, item);
  return item;
}

}  // namespace tvx::engine::test
