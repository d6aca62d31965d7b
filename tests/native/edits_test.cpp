// The native engine's tree edits against the libxml2 engine's: the same
// edits on a document of each engine give the same statuses and the same
// serialization bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {
namespace {

using Nodes = std::vector<Ref<Node>>;
// One edit, run on each engine's document with that engine's nodes. Each
// edit that gives a node (the Create* calls, AppendChild, RemoveChild,
// ReplaceChild, AppendElement, CloneNode, an attribute map's item) pushes
// it onto `nodes` (an empty Ref too), so that later edits find it by index.
using Edit = std::function<Status(Document& doc, Nodes& nodes)>;

// The same edits on a libxml2 document and a native one.
class Twin {
 public:
  Twin() {
    EXPECT_EQ(Document::Create(reference_), kOk);
    EXPECT_EQ(CreateDocument(native_), kOk);
  }

  // Runs the edit on both; the statuses must agree.
  Status Run(const Edit& edit, const std::string& what) {
    const Status expected = edit(*reference_, referenceNodes_);
    const Status got = edit(*native_, nativeNodes_);
    EXPECT_EQ(got, expected) << what;
    EXPECT_EQ(nativeNodes_.size(), referenceNodes_.size()) << what;
    nativeNodes_.resize(referenceNodes_.size());
    return got;
  }

  std::string Bytes(Document& doc) {
    std::string bytes;
    const Status s = doc.Serialize(bytes);
    return std::to_string(s) + ":" + bytes;
  }
  void ExpectSameBytes(const std::string& what) { EXPECT_EQ(Bytes(*native_), Bytes(*reference_)) << what; }
  // The edit on the reference document alone.
  Status RunOnReference(const Edit& edit) { return edit(*reference_, referenceNodes_); }
  Document& native() { return *native_; }
  Nodes& nativeNodes() { return nativeNodes_; }

 private:
  Ref<Document> reference_, native_;
  Nodes referenceNodes_, nativeNodes_;
};

// Pushes a node made by `make` (an empty Ref too, to keep the indexes).
Status Keep(Nodes& nodes, const std::function<Status(Ref<Node>&)>& make) {
  Ref<Node> made;
  const Status s = make(made);
  nodes.push_back(made);
  return s;
}

Edit Element(const char16_t* qname, const char16_t* uri = nullptr) {
  return [=](Document& d, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) { return d.CreateNode(kElementNode, qname, uri, out); });
  };
}
Edit Text(const char16_t* text) {
  return [=](Document& d, Nodes& n) { return Keep(n, [&](Ref<Node>& out) { return d.CreateTextNode(text, out); }); };
}
Edit Pi(const char16_t* target, const char16_t* data) {
  return [=](Document& d, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) { return d.CreateProcessingInstruction(target, data, out); });
  };
}
Edit DocumentNode() {
  return [](Document& d, Nodes& n) { return Keep(n, [&](Ref<Node>& out) { return d.GetDocumentNode(out); }); };
}
// Node `parent` appends node `child` (and keeps what it gives).
Edit Append(size_t parent, size_t child) {
  return [=](Document&, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) { return n[parent]->AppendChild(n[child].get(), out); });
  };
}
Edit Replace(size_t parent, size_t fresh, size_t old) {
  return [=](Document&, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) { return n[parent]->ReplaceChild(n[fresh].get(), n[old].get(), out); });
  };
}
Edit Remove(size_t parent, size_t child) {
  return [=](Document&, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) { return n[parent]->RemoveChild(n[child].get(), out); });
  };
}
Edit RemoveFromParent(size_t node) {
  return [=](Document&, Nodes& n) { return n[node]->RemoveFromParent(); };
}
Edit AppendElement(size_t parent, const char16_t* qname, const char16_t* uri = nullptr,
                   std::vector<NamespaceBinding> declarations = {}) {
  return [=](Document&, Nodes& n) {
    return Keep(n, [&](Ref<Node>& out) {
      return n[parent]->AppendElement(qname, uri, declarations.data(), declarations.size(), out);
    });
  };
}
Edit Set(size_t element, const char16_t* name, const char16_t* value) {
  return [=](Document&, Nodes& n) { return n[element]->SetAttribute(name, value); };
}
Edit Unset(size_t element, const char16_t* name) {
  return [=](Document&, Nodes& n) { return n[element]->RemoveAttribute(name); };
}
Edit PutText(size_t node, const char16_t* text) {
  return [=](Document&, Nodes& n) { return n[node]->PutText(text); };
}
Edit Clone(size_t node, bool deep) {
  return [=](Document&, Nodes& n) { return Keep(n, [&](Ref<Node>& out) { return n[node]->CloneNode(deep, out); }); };
}
// Keeps item `index` of node `element`'s attribute map.
Edit AttributeItem(size_t element, int64_t index) {
  return [=](Document&, Nodes& n) {
    Ref<NamedNodeMap> map;
    const Status s = n[element]->GetAttributes(map);
    if (s != kOk) return s;
    return Keep(n, [&](Ref<Node>& out) { return map->GetItem(index, out); });
  };
}
Edit PutValue(size_t node, const char16_t* value) {
  return [=](Document&, Nodes& n) { return n[node]->PutValue(value); };
}

// Lets go of the caller's reference to node `index`.
Edit Release(size_t index) {
  return [=](Document&, Nodes& n) {
    n[index].reset();
    return kOk;
  };
}

// Loads `xml` and keeps the document node.
Edit Load(const char16_t* xml) {
  return [=](Document& d, Nodes& n) {
    bool ok = false;
    const Status s = d.LoadXML(xml, ok);
    if (s != kOk || !ok) return s != kOk ? s : kFail;
    return Keep(n, [&](Ref<Node>& out) { return d.GetDocumentNode(out); });
  };
}
// Keeps child `index` of node `parent`.
Edit Child(size_t parent, int64_t index) {
  return [=](Document&, Nodes& n) {
    Ref<NodeList> children;
    const Status s = n[parent]->GetChildNodes(children);
    if (s != kOk) return s;
    return Keep(n, [&](Ref<Node>& out) { return children->GetItem(index, out); });
  };
}

struct Script {
  const char* what;
  std::vector<Edit> edits;
};

void RunScript(const Script& script) {
  Twin twin;
  for (size_t i = 0; i < script.edits.size(); ++i) {
    twin.Run(script.edits[i], std::string(script.what) + ", edit " + std::to_string(i));
  }
  twin.ExpectSameBytes(script.what);
}

// Nodes 0: the document node, 1: the root <p:r xmlns:p="urn:p">, 2: the
// same, as AppendChild gave it; the script's nodes from 3 on.
std::vector<Edit> WithRoot(std::vector<Edit> more) {
  std::vector<Edit> edits{DocumentNode(), Element(u"p:r", u"urn:p"), Append(0, 1)};
  edits.insert(edits.end(), more.begin(), more.end());
  return edits;
}

TEST(NativeEdits, NewNodesAndNames) {
  const Script scripts[] = {
      {"elements in and out of namespaces",
       WithRoot({Element(u"a"), Append(1, 3), Element(u"b", u"urn:d"), Append(3, 5),
                 Element(u"xml:c", u"http://www.w3.org/XML/1998/namespace"), Append(5, 7)})},
      {"refused names",
       WithRoot({Element(u"1a"), Element(u"a:"), Element(u"p:a"), Element(u"xmlns"),
                 Element(u"xmlns:a", u"urn:x"), Element(u"a", u"a b"), Element(u"xml:a", u"urn:x"),
                 Element(u"a", u"http://www.w3.org/2000/xmlns/"), Element(u"a\xD800")})},
      {"processing instructions",
       WithRoot({Pi(u"t", u"data"), Append(1, 3), Pi(u"xml", u"version=\"1.0\""), Pi(u"XmL", u""),
                 Pi(u"t", u"a?>b"), Pi(u"p:t", u""), Pi(u"xml", u"bogus")})},
      {"texts", WithRoot({Text(u"a<&>\"b"), Append(1, 3), Text(u"\x01"), Text(u""), Append(1, 6)})},
      // 1 r, 3 s, 5 text, 7 declaration, 9 PI.
      {"the document's children",
       {DocumentNode(), Element(u"r"), Append(0, 1), Element(u"s"), Append(0, 3), Text(u"t"), Append(0, 5),
        Pi(u"xml", u"version=\"1.0\""), Append(0, 7), Pi(u"t", u""), Append(0, 9)}},
  };
  for (const Script& s : scripts) RunScript(s);
}

TEST(NativeEdits, AttributesAndDeclarations) {
  const Script scripts[] = {
      {"attributes",
       WithRoot({Set(1, u"a", u"1"), Set(1, u"p:b", u"2"), Set(1, u"a", u"3"), Set(1, u"q:c", u"x"),
                 Set(1, u"1x", u"x"), Set(1, u"c", u"\x02"), Set(1, u"xml:lang", u"en"), Unset(1, u"p:b"),
                 Unset(1, u"none"), Unset(1, u"a\xD800")})},
      {"declarations",
       WithRoot({Set(1, u"xmlns:q", u"urn:q"), Set(1, u"q:a", u"1"), Set(1, u"xmlns:q", u"urn:x"),
                 Set(1, u"xmlns:p", u"urn:p"), Set(1, u"xmlns", u"urn:d"), Set(1, u"xmlns:z", u""),
                 Set(1, u"xmlns:xml", u"urn:x"), Unset(1, u"xmlns:q"), Unset(1, u"q:a"), Unset(1, u"xmlns:q"),
                 Unset(1, u"xmlns:p")})},
      // 3 <a xmlns="urn:a">, 4 <q:b xmlns:q="urn:q1">.
      {"a new binding that takes over a name below",
       WithRoot({AppendElement(1, u"a", u"urn:a"), Element(u"q:b", u"urn:q1"), Append(3, 4),
                 Set(3, u"xmlns:q", u"urn:q2"), Set(3, u"xmlns:q", u"urn:q1"), Set(3, u"xmlns", u"urn:a")})},
      // 3 xmlns:q, 4 xmlns:p.
      {"declaration values",
       WithRoot({Set(1, u"xmlns:q", u"urn:q"), AttributeItem(1, 1), PutValue(3, u"urn:z"), AttributeItem(1, 0),
                 PutValue(4, u"urn:z"), PutValue(4, u"urn:p"), PutValue(3, u""), Unset(1, u"xmlns:q"),
                 PutValue(3, u"urn:w"), Clone(4, true)})},
      // 3 the attribute a.
      {"attribute values",
       WithRoot({Set(1, u"a", u"1"), AttributeItem(1, 1), PutValue(3, u"two"), PutText(3, u"three"),
                 PutValue(3, u"\x03"), Clone(3, false), Unset(1, u"a"), PutValue(3, u"after")})},
  };
  for (const Script& s : scripts) RunScript(s);
}

TEST(NativeEdits, AppendElementNamespaces) {
  using NB = NamespaceBinding;
  const Script scripts[] = {
      {"from the scope",
       WithRoot({AppendElement(1, u"p:a"), AppendElement(3, u"b"), AppendElement(3, u"q:c")})},
      // 5 <c xmlns="urn:d">.
      {"with a URI",
       WithRoot({AppendElement(1, u"p:a", u"urn:p"), AppendElement(1, u"p:b", u"urn:other"),
                 AppendElement(1, u"c", u"urn:d"), AppendElement(5, u"e", u""), AppendElement(5, u"f", u"urn:d"),
                 AppendElement(1, u"p:g", u""),
                 AppendElement(1, u"xml:h", u"http://www.w3.org/XML/1998/namespace"),
                 AppendElement(1, u"xml:i", u"urn:x")})},
      {"with declarations",
       WithRoot({AppendElement(1, u"q:a", nullptr, {NB{u"q", u"urn:q"}, NB{nullptr, u"urn:d"}}),
                 AppendElement(1, u"b", u"urn:b", {NB{u"", u"urn:d"}}),
                 AppendElement(1, u"c", nullptr, {NB{u"q", u"urn:q"}, NB{u"q", u"urn:q"}}),
                 AppendElement(1, u"d", nullptr, {NB{u"xml", u"urn:q"}}),
                 AppendElement(1, u"e", nullptr, {NB{u"q", u""}}),
                 AppendElement(1, u"f", nullptr, {NB{u"1q", u"urn:q"}}),
                 AppendElement(1, u"g", nullptr, {NB{u"", u""}}), AppendElement(1, u"xmlns:h"),
                 AppendElement(1, u"h:")})},
  };
  for (const Script& s : scripts) RunScript(s);
}

TEST(NativeEdits, MovesKeepNamespaces) {
  const Script scripts[] = {
      // 3 <p:a p:x="1"> with 4 <b/> below, 5 <c xmlns:p="urn:other">.
      {"a subtree moves away from its declarations",
       WithRoot({AppendElement(1, u"p:a"), Set(3, u"p:x", u"1"), AppendElement(3, u"b"), AppendElement(1, u"c"),
                 Set(5, u"xmlns:p", u"urn:other"), Append(5, 3)})},
      // 3 <p:a>, 4 <p:b> in it, 6 <z>.
      {"removed, then appended elsewhere",
       WithRoot({AppendElement(1, u"p:a"), AppendElement(3, u"p:b"), Remove(1, 3), Element(u"z"), Append(6, 3),
                 Remove(0, 1), Append(0, 6)})},
      {"removed from the parent",
       WithRoot({AppendElement(1, u"p:a"), AppendElement(3, u"p:b"), RemoveFromParent(4), RemoveFromParent(4),
                 Append(3, 4)})},
      // 3 <a>, 4 <p:b>, 5 <p:c> in it, 9 <n>.
      {"replacements",
       WithRoot({AppendElement(1, u"a"), AppendElement(1, u"p:b"), AppendElement(4, u"p:c"), Replace(1, 5, 3),
                 Replace(1, 4, 4), Replace(1, 3, 3), Element(u"n"), Replace(0, 9, 1), Replace(9, 1, 1)})},
      // 3 <a>, 4 <b> in it, 8 <second>, 10 text, 12 the attribute x, 17 xmlns:p.
      {"refused moves",
       WithRoot({AppendElement(1, u"a"), AppendElement(3, u"b"), Append(4, 1), Append(3, 3), Append(4, 0),
                 Element(u"second"), Append(0, 8), Text(u"t"), Append(0, 10), Set(1, u"x", u"1"),
                 AttributeItem(1, 1), Append(3, 12), Append(12, 3), Remove(3, 1), Remove(1, 12),
                 AttributeItem(1, 0), Append(3, 17), Append(17, 3), Remove(1, 17), RemoveFromParent(17),
                 RemoveFromParent(12), Replace(1, 17, 3), Replace(17, 3, 3)})},
      // 3 <p:a p:x="1"> with 4 <b> holding 5 text; copies 7, 8, 9; 11 <holder>.
      {"copies",
       WithRoot({AppendElement(1, u"p:a"), Set(3, u"p:x", u"1"), AppendElement(3, u"b"), Text(u"t"),
                 Append(4, 5), Clone(3, true), Clone(3, false), Clone(5, true), Clone(0, true),
                 Element(u"holder"), Append(1, 11), Append(11, 7), Append(11, 8), Append(11, 9)})},
      // 3 <a>, 4 <b> in it, 5 text.
      {"new text",
       WithRoot({AppendElement(1, u"a"), AppendElement(3, u"b"), Text(u"t"), Append(3, 5), PutText(3, u"new"),
                 PutText(4, u"x"), Append(1, 4), PutText(4, u"\x04"), PutText(1, u""), PutText(0, u"x")})},
  };
  for (const Script& s : scripts) RunScript(s);
}

// Edits of loaded trees, whose names, values and declarations come from the
// parser and whose nodes carry their load order.
TEST(NativeEdits, LoadedTrees) {
  const char16_t* xml =
      u"<r xmlns='urn:d' xmlns:p='urn:p' a='1' p:b='2'><p:e p:x='3'><f>text</f><!--c--><?pi d?></p:e>"
      u"<g xmlns:p='urn:other'><p:h/></g>tail<![CDATA[cd]]></r>";
  // 0 the document node, 1 <r>, 2 <p:e>, 3 <f>, 4 its text, 5 <g>, 6 <p:h>.
  const std::vector<Edit> load{Load(xml), Child(0, 0), Child(1, 0), Child(2, 0), Child(3, 0), Child(1, 1),
                               Child(5, 0)};
  auto with = [&](std::vector<Edit> more) {
    std::vector<Edit> edits = load;
    edits.insert(edits.end(), more.begin(), more.end());
    return edits;
  };
  const Script scripts[] = {
      {"unchanged", with({})},
      {"moves across declarations", with({Append(5, 2), Append(2, 6), Append(0, 3), Replace(1, 6, 5)})},
      {"removals", with({Remove(1, 2), Remove(1, 5), Append(6, 2), Remove(0, 1), Append(0, 6)})},
      {"attributes", with({Set(1, u"a", u"new"), Set(1, u"p:b", u"x"), Set(2, u"p:x", u"y"), Unset(1, u"a"),
                           Set(2, u"q", u"z"), Set(6, u"p:i", u"w"), Unset(2, u"p:x")})},
      // 7 xmlns, 8 xmlns:p of <r>, 9 a, 10 xmlns:p of <g>.
      {"declarations", with({AttributeItem(1, 0), AttributeItem(1, 1), AttributeItem(1, 2), AttributeItem(5, 0),
                             PutValue(7, u"urn:x"), PutValue(8, u"urn:x"), PutValue(10, u"urn:x"),
                             PutValue(9, u"v"), Unset(1, u"xmlns:p"), Unset(5, u"xmlns:p"), Unset(1, u"xmlns"),
                             Set(3, u"xmlns", u"urn:d"), Set(3, u"xmlns", u"urn:y")})},
      {"texts", with({PutText(4, u"changed"), PutText(2, u"all"), PutText(3, u"orphan"), Append(1, 3),
                      PutText(1, u"")})},
      {"copies", with({Clone(1, true), Clone(2, true), Clone(5, false), Append(6, 7), Append(3, 8), Append(4, 9)})},
      {"new nodes among loaded ones", with({AppendElement(2, u"p:n"), AppendElement(5, u"p:n"),
                                            AppendElement(3, u"m", u""), Element(u"p:z", u"urn:z"), Append(6, 10)})},
  };
  for (const Script& s : scripts) RunScript(s);
}

// An attribute taken out of its element and no longer referenced, whose
// value text is then moved: the attribute goes as the text leaves it, and
// the edit must not touch it afterwards.
TEST(NativeEdits, ValueTextLeavesAnUnreferencedAttribute) {
  // 0 the document node, 1 <r>, 2 <c>, 3 the attribute, 4 its text; the
  // attribute removed and let go of.
  const std::vector<Edit> load{Load(u"<r a='v'><c/></r>"), Child(0, 0), Child(1, 0), AttributeItem(1, 0),
                               Child(3, 0), Unset(1, u"a"), Release(3)};
  auto with = [&](Edit last) {
    std::vector<Edit> edits = load;
    edits.push_back(std::move(last));
    return edits;
  };
  const Script scripts[] = {
      {"appended", with(Append(1, 4))},
      {"replacing a child", with(Replace(1, 4, 2))},
      {"removed from its attribute", with(RemoveFromParent(4))},
  };
  for (const Script& s : scripts) RunScript(s);
}

TEST(NativeEdits, DepthLimit) {
  // Node i (1 to the limit) is the element on level i of a chain.
  Twin twin;
  twin.Run(DocumentNode(), "document");
  twin.Run(Element(u"e"), "top");
  const auto limit = static_cast<size_t>(kMaxElementDepth);
  for (size_t i = 1; i < limit; ++i) twin.Run(AppendElement(i, u"e"), "level");
  twin.Run(Element(u"one-more"), "one more");  // limit + 1
  EXPECT_EQ(twin.Run(Append(limit, limit + 1), "below the limit"), kFail);
  EXPECT_EQ(twin.Run(Append(0, 1), "the chain as the root"), kOk);
  twin.Run(Element(u"above"), "above");  // limit + 4
  EXPECT_EQ(twin.Run(Append(limit + 4, 1), "one level too many"), kFail);
  twin.Run(Clone(1, true), "a copy of any depth");
  twin.ExpectSameBytes("deep");
}

// Running out of memory at any point of ReplaceChild leaves the tree as it
// was; otherwise the replacement is complete.
TEST(NativeEdits, ReplaceChildIsAllOrNothing) {
  bool sawFailure = false;
  for (uint64_t k = 1; k < 200; ++k) {
    Twin twin;
    const Script build{"build", WithRoot({AppendElement(1, u"p:old"), AppendElement(1, u"s"),
                                          AppendElement(4, u"p:new"), Set(5, u"p:a", u"1"),
                                          AppendElement(5, u"p:in")})};
    for (const Edit& e : build.edits) twin.Run(e, "build");
    const std::string before = twin.Bytes(twin.native());
    Nodes& n = twin.nativeNodes();
    Ref<Node> removed;
    FailAllocation(k);
    const Status s = n[1]->ReplaceChild(n[5].get(), n[3].get(), removed);
    const bool failedOne = AllocationFailed();
    FailAllocation(0);
    if (Failed(s)) {
      sawFailure = true;
      EXPECT_EQ(s, kOutOfMemory) << k;
      EXPECT_FALSE(removed);
      EXPECT_EQ(twin.Bytes(twin.native()), before) << k;
      continue;
    }
    EXPECT_EQ(twin.RunOnReference(Replace(1, 5, 3)), kOk);
    twin.ExpectSameBytes("replaced");
    if (!failedOne) break;  // every allocation point has been tried
  }
  EXPECT_TRUE(sawFailure);
}

// Running out of tree memory at any point of these edits fails them with
// kOutOfMemory and leaves the tree as it was; otherwise they complete.
TEST(NativeEdits, EditsChangeAllOrNothing) {
  const char16_t* xml = u"<r xmlns:p='urn:p' xmlns:u='urn:u' a='1'><p:e p:x='2'><f/></p:e><g/></r>";
  // 0 the document node, 1 <r>, 2 <p:e>, 3 <g>.
  const std::vector<Edit> load{Load(xml), Child(0, 0), Child(1, 0), Child(1, 1)};
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"a move that declares", Append(3, 2)},
      {"a replacement", Replace(1, 3, 2)},
      {"a new attribute", Set(2, u"p:y", u"new value")},
      {"a new value", Set(1, u"a", u"new value")},
      {"a new declaration", Set(3, u"xmlns:q", u"urn:q")},
      {"a new declaration value", PutValue(4, u"urn:z")},
      {"a new element", AppendElement(3, u"q:n", u"urn:q", {NamespaceBinding{u"s", u"urn:s"}})},
      {"a copy", Clone(2, true)},
      {"a new text", PutText(3, u"text")},
      {"a new element node", Element(u"q:n", u"urn:q")},
      {"a new processing instruction", Pi(u"t", u"data")},
  };
  for (const auto& c : cases) {
    bool sawFailure = false;
    for (uint64_t k = 1; k < 100; ++k) {
      Twin twin;
      for (const Edit& e : load) twin.Run(e, "load");
      twin.Run(AttributeItem(1, 1), "the unused declaration");  // node 4
      const std::string before = twin.Bytes(twin.native());
      FailAllocation(k);
      const Status s = c.edit(twin.native(), twin.nativeNodes());
      const bool failedOne = AllocationFailed();
      FailAllocation(0);
      if (Failed(s)) {
        sawFailure = true;
        EXPECT_EQ(s, kOutOfMemory) << c.what << " " << k;
        EXPECT_EQ(twin.Bytes(twin.native()), before) << c.what << " " << k;
        continue;
      }
      EXPECT_EQ(twin.RunOnReference(c.edit), s) << c.what;
      twin.ExpectSameBytes(c.what);
      if (!failedOne) break;  // every allocation point has been tried
    }
    EXPECT_TRUE(sawFailure) << c.what;
  }
}

}  // namespace
}  // namespace tvx::engine::native
