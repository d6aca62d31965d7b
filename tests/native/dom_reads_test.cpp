// The native engine's DOM reads against the libxml2 engine's, node by node
// over the same loaded documents: names, types, values, text of every
// level, child lists (an attribute's value text among them), attribute maps,
// the element walks, navigation steps and element levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/navigation.h"

namespace tvx::engine {
namespace {

using NavigateFn = Status (*)(Node*, Step, Ref<Node>&) noexcept;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// What the Node interface tells of one node and of its neighbours.
void Describe(Node& n, NavigateFn navigate, std::ostringstream& out) {
  std::u16string name, value, text;
  int32_t type = 0;
  bool isNull = false;
  n.GetNodeName(name);
  n.GetNodeType(type);
  n.GetNodeValue(value, isNull);
  n.GetText(text);
  out << type << ' ' << Narrow(name) << " null=" << isNull << " [" << Narrow(value) << "] text=["
      << Narrow(text) << "] level=" << n.ElementLevel() << " element=" << (n.QueryElement() == kOk)
      << " attribute=" << (n.QueryAttribute() == kOk);
  for (Step step : {Step::kFirstChild, Step::kLastChild, Step::kNextSibling, Step::kPreviousSibling,
                    Step::kParent, Step::kFirstChildElement, Step::kNextSiblingElement}) {
    Ref<Node> found;
    const Status s = navigate(&n, step, found);
    std::u16string foundName;
    if (found) found->GetNodeName(foundName);
    out << " | " << s << ':' << Narrow(foundName);
  }
  uint64_t count = 0;
  std::vector<Ref<Node>> elements;
  out << " | elements " << n.GetChildElements(&elements, 2, count) << ':' << count << '/'
      << elements.size() << '\n';
}

// Every node reachable through child lists and attribute maps, in order.
void Walk(Node& n, NavigateFn navigate, std::ostringstream& out, int depth) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ');
  Describe(n, navigate, out);
  auto walkEach = [&](NodeList& list) {
    int64_t length = 0;
    list.GetLength(length);
    for (int64_t i = 0; i < length; ++i) {
      Ref<Node> item;
      list.GetItem(i, item);
      Walk(*item, navigate, out, depth + 1);
    }
  };
  Ref<NamedNodeMap> attributes;
  if (n.GetAttributes(attributes) == kOk) walkEach(*attributes);
  Ref<NodeList> children;
  if (n.GetChildNodes(children) == kOk) walkEach(*children);
}

std::string Reads(Ref<Document> doc, NavigateFn navigate, const std::string& text) {
  bool ok = false;
  EXPECT_EQ(doc->LoadUtf8(text.data(), text.size(), ok), kOk);
  EXPECT_TRUE(ok);
  Ref<Node> top;
  doc->GetDocumentNode(top);
  std::ostringstream out;
  if (top) Walk(*top, navigate, out, 0);
  return out.str();
}

TEST(NativeDomReads, EveryNodeReadsAsInTheLibxml2Engine) {
  const char* const cases[] = {
      "<a/>",
      "<?xml version='1.0' encoding='UTF-8'?><!--c--><?pi d?><a>t</a><!--e-->",
      // (An empty attribute value has no text child here, as engine.h has it;
      // libxml2's parser gives a loaded one an empty text child.)
      "<a x='1'>t<b>u<c/>v</b><![CDATA[w]]><!--k--><?p?>z</a>",
      "<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1' y='2'><b/><p:c xmlns:p='urn:q' p:z='3'/></p:a>",
      "<a b='x&amp;y&#65;'>&lt;&#xE9;&gt;</a>",
      "<a>\n  <b> </b>\n  <c xml:space='preserve'> <d/> </c>\n</a>",
      "<!DOCTYPE a [<!ENTITY e 'ent'><!ATTLIST a d CDATA 'dv'>]><a>&e;x</a>",
      "<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY x SYSTEM 'x.xml'>]><a>&x;<b/></a>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Ref<Document> reference, native;
    ASSERT_EQ(Document::Create(reference), kOk);
    ASSERT_EQ(native::CreateDocument(native), kOk);
    EXPECT_EQ(Reads(native, native::Navigate, text), Reads(reference, Navigate, text));
  }
}

}  // namespace
}  // namespace tvx::engine
