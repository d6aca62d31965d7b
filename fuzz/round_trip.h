// The round-trip property of the fuzzers that build or edit trees: whatever
// serializes loads back to an equal tree. Equal means the same elements and
// attributes by name and value, in order, the same comments, processing
// instructions, CDATA sections (each a node of its own) and entity
// references, and the same character data between them. A load merges
// adjacent text and drops text of white space alone, so both trees are
// compared so, and CR in CDATA sections, comments and processing
// instructions reads back as LF (XML's end-of-line handling); namespace
// declarations are left out (a serialization may add xmlns="" to keep an
// element in no namespace).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "libtarvex/engine/engine.h"
#include "platform/utf.h"

namespace tvx::fuzz {

// XML's end-of-line handling: what a load reads for CR LF and CR where no
// character reference can stand (CDATA sections, comments, processing
// instructions).
inline std::u16string LineFeeds(std::u16string text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') {
      out += text[i];
    } else {
      out += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
  }
  return out;
}

inline bool IsBlank(const std::u16string& text) {
  for (char16_t c : text) {
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  }
  return true;
}

// One line a node, in document order, indented by depth. Without recursion.
inline std::u16string TreeDump(engine::Node& top) {
  using engine::Ref;
  std::u16string out;
  std::u16string text;  // character data not yet written
  size_t depth = 0;
  auto line = [&](char16_t kind, const std::u16string& a, const std::u16string& b = u"") {
    if (!text.empty() && !IsBlank(text)) out += std::u16string(depth, u' ') + u"T" + text + u"\n";
    text.clear();
    if (kind != 0) out += std::u16string(depth, u' ') + kind + a + u"=" + b + u"\n";
  };
  std::vector<Ref<engine::Node>> stack;
  Ref<engine::Node> cur;
  if (top.GetFirstChild(cur) != engine::kOk) return out;
  for (;;) {
    int32_t type = 0;
    std::u16string name, value;
    bool isNull = false;
    cur->GetNodeType(type);
    cur->GetNodeName(name);
    cur->GetNodeValue(value, isNull);
    if (type != engine::kTextNode) value = LineFeeds(value);
    Ref<engine::Node> child;
    if (type == engine::kTextNode) {
      text += value;
    } else if (type == engine::kElementNode) {
      line(u'E', name);
      Ref<engine::NamedNodeMap> attributes;
      int64_t count = 0;
      if (cur->GetAttributes(attributes) == engine::kOk) attributes->GetLength(count);
      for (int64_t i = 0; i < count; ++i) {
        Ref<engine::Node> a;
        std::u16string aName, aValue;
        attributes->GetItem(i, a);
        a->GetNodeName(aName);
        a->GetNodeValue(aValue, isNull);
        if (aName != u"xmlns" && aName.rfind(u"xmlns:", 0) != 0) line(u'A', aName, aValue);
      }
      if (cur->GetFirstChild(child) == engine::kOk) {
        stack.push_back(cur);
        cur = child;
        ++depth;
        continue;
      }
    } else if (type == engine::kCDataNode) {
      // A section holding "]]>" is written as two, split after "]]".
      size_t from = 0;
      for (size_t at = value.find(u"]]>"); at != std::u16string::npos; at = value.find(u"]]>", at + 1)) {
        line(u'4', name, value.substr(from, at + 2 - from));
        from = at + 2;
      }
      line(u'4', name, value.substr(from));
    } else {
      line(static_cast<char16_t>(u'0' + type), name, value);
    }
    // Next sibling, or that of the nearest ancestor that has one.
    while (cur->GetNextSibling(child) != engine::kOk) {
      if (stack.empty()) {
        line(0, u"");
        return out;
      }
      line(0, u"");
      cur = stack.back();
      stack.pop_back();
      --depth;
    }
    cur = child;
  }
}

// Serializes `doc`, loads the text again and compares the two trees. A
// serialization that is refused (an encoding that lacks a character) or a
// document without a root element has nothing to compare.
inline void CheckRoundTrip(engine::Document& doc) {
  std::string bytes;
  if (engine::Failed(doc.Serialize(bytes))) return;
  engine::Ref<engine::Node> docNode;
  if (doc.GetDocumentNode(docNode) != engine::kOk) return;
  engine::Ref<engine::NodeList> roots;
  int64_t count = 0;
  if (doc.SelectNodes(u"/*", roots) != engine::kOk || roots->GetLength(count) != engine::kOk || count != 1) return;
  engine::Ref<engine::Document> again;
  Check(!engine::Failed(engine::Document::Create(again)));
  bool ok = false;
  again->LoadBytes(bytes.data(), bytes.size(), ok);
  engine::Ref<engine::Node> againNode;
  const bool equal = ok && again->GetDocumentNode(againNode) == engine::kOk &&
                     TreeDump(*docNode) == TreeDump(*againNode);
  if (!equal) {
    // What a replay of the input shows.
    std::fprintf(stderr, "round trip failed on:\n%s\n", bytes.c_str());
    if (!ok) std::fprintf(stderr, "load: %s\n", platform::Utf16ToUtf8(again->GetParseError().reason).c_str());
    if (ok) {
      std::fprintf(stderr, "before:\n%s\nafter:\n%s\n", platform::Utf16ToUtf8(TreeDump(*docNode)).c_str(),
                   platform::Utf16ToUtf8(TreeDump(*againNode)).c_str());
    }
  }
  Check(equal);
}

}  // namespace tvx::fuzz
