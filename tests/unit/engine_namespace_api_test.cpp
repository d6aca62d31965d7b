// Namespace declarations as attribute nodes through the flat and traverser
// functions: listing, names and values, value writes, removal by name.
#include <utility>
#include <vector>

#include "tests/unit/flat_doc_fixture.h"
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

// Exercises namespace declarations that are presented as attributes, through two interfaces to the
// same kind of document: functions working on single handles, and traversers that exchange node
// records. In this text p is used by p:e and u by nothing, so the tests expect changes to the
// first to be refused and changes to the second to succeed. The handle fixture lists the
// attributes once before each test, while the traverser fixture walks them on request. Refused
// calls are checked by their error code or record and by the unchanged serialization; the later
// traverser tests add elements and attributes from records.
constexpr char kXml[] = "<cmd xmlns:p=\"urn:p\" xmlns:u=\"urn:u\" a=\"1\"><p:e/></cmd>";

class FlatDeclarations : public FlatDocTest {
 protected:
  void SetUp() override {
    Load(kXml);
    uint64_t count = 0;
    uint32_t code = 99;
    // The first call passes no buffer and only asks for the number of attributes; the second,
    // after the resize, fills the handles. The code starts at 99 so that RC_OK has to come from
    // the call.
    const uint64_t n = GetAttributes(root_, nullptr, 0, &count, &code);
    ASSERT_EQ(code, RC_OK);
    handles_.Resize(n);
    ASSERT_EQ(GetAttributes(root_, handles_.data(), n, &count, &code), n);
    ASSERT_EQ(code, RC_OK);
  }
  // Reads through the handles taken in SetUp and does not list the element again, so an attribute
  // removed in the meantime would still be included.
  std::vector<std::pair<std::u16string, std::u16string>> Listed() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (size_t i = 0; i < handles_.size(); ++i) {
      out.emplace_back(ReadString(GetAttributeName, handles_[i]), AttrValueOf(handles_[i]));
    }
    return out;
  }
  // Tests address these by position, so the order matters: 0 is the declaration that p:e depends
  // on, 1 the one nothing depends on.
  Handles handles_;  // xmlns:p, xmlns:u, a
};

TEST_F(FlatDeclarations, ListedNamedAndValued) {
  EXPECT_EQ(Listed(), (std::vector<std::pair<std::u16string, std::u16string>>{
                          {u"xmlns:p", u"urn:p"}, {u"xmlns:u", u"urn:u"}, {u"a", u"1"}}));
}

TEST_F(FlatDeclarations, WritesAndRemovalsRefuseWhatNamesUse) {
  // p:e belongs to urn:p through this declaration; a new value would put the element into another
  // namespace without touching it, and a removal would leave its prefix unbound.
  EXPECT_EQ(PutAttributeValue(handles_[0], u"urn:other"), RC_FAILED);
  EXPECT_EQ(RemoveAttribute(root_, u"xmlns:p"), RC_FAILED);
  EXPECT_EQ(PutAttributeValue(handles_[1], u"urn:v"), RC_OK);
  EXPECT_EQ(RemoveAttribute(root_, u"xmlns:u"), RC_OK);
  EXPECT_EQ(AttrValueOf(handles_[0]), u"urn:p");
  EXPECT_EQ(AttrValueOf(handles_[1]), u"urn:v") << "the removed declaration stays readable";
  // A fresh listing is needed to see the removal, because the old handle for xmlns:u still
  // answers. Two entries are left, with a moved up to second place.
  Handles after(2);
  uint64_t count = 0;
  uint32_t code = 99;
  EXPECT_EQ(GetAttributes(root_, after.data(), 2, &count, &code), 2u);
  EXPECT_EQ(ReadString(GetAttributeName, after[0]), u"xmlns:p");
  EXPECT_EQ(ReadString(GetAttributeName, after[1]), u"a");
}

TEST_F(FlatDeclarations, HandlesOutliveTheDocument) {
  // The handles in the list are now the only ones the test still holds, and name and value must be
  // readable through them alone. Clearing the members keeps later code from using what was just
  // deleted.
  DeleteNode(root_);
  root_ = nullptr;
  DeleteDoc(doc_);
  doc_ = nullptr;
  EXPECT_EQ(ReadString(GetAttributeName, handles_[0]), u"xmlns:p");
  EXPECT_EQ(AttrValueOf(handles_[0]), u"urn:p");
}

class TraverserDeclarations : public XpDocTest {
 protected:
  void SetUp() override { Load(kXml); }
  // The attribute traversers of the root, in listing order.
  std::vector<HXPTRAVERSER> Attributes() {
    std::vector<HXPTRAVERSER> out;
    // With no name given the walk starts at the first attribute, and the list links lead through
    // the others until null.
    for (HXPTRAVERSER t = xpGetAttribute(root_, nullptr); t != nullptr; t = xpListGetNext(t)) {
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(TraverserDeclarations, RecordsListThemAmongTheAttributes) {
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(root_, &info), RC_OK);
  // This check is fatal because the entries up to index 2 are read below.
  ASSERT_EQ(V(info->numAttributes), 3u);
  XP_ATTRIBUTE_INFO* attributes = V(info->pAttributes);
  EXPECT_EQ(std::u16string(V(attributes[0].pName)), u"xmlns:p");
  EXPECT_EQ(std::u16string(V(attributes[0].pValue)), u"urn:p");
  EXPECT_EQ(std::u16string(V(attributes[2].pName)), u"a");
}

TEST_F(TraverserDeclarations, ParentSetValueAndRemove) {
  const std::vector<HXPTRAVERSER> attributes = Attributes();
  ASSERT_EQ(attributes.size(), 3u);
  XP_NODE_INFO* info = nullptr;
  // A traverser on a declaration gives the owning element as its parent, although the engine's own
  // node for a declaration reports no parent.
  ASSERT_EQ(xpReadNode(xpGetParent(attributes[0]), &info), RC_OK);
  EXPECT_EQ(Name(info), u"cmd");

  XP_NODE_INFO value{};
  // Only the value is set; the rest of the record stays zero. The cast is needed because the field
  // points to non-const characters.
  value.pValue = const_cast<TVCHAR*>(u"urn:other");
  EXPECT_EQ(xpModifyNode(attributes[0], &value, XP_MODIFY_SET_VALUE), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  const std::string before = Image();
  // The refused write above may have left records, and the removal below must be seen to produce
  // exactly one.
  ClearRecords();
  EXPECT_EQ(xpModifyNode(attributes[0], nullptr, XP_MODIFY_REMOVE), nullptr) << "p:e uses it";
  EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
  const std::vector<Record> records = TakeRecords();
  EXPECT_EQ(records.size(), 1u) << Dump(records);
  ExpectRecord(records, u"namespace declaration[xmlns:p] is in use.", kTravUnit, 101, 0);
  EXPECT_EQ(Image(), before);
  value.pValue = const_cast<TVCHAR*>(u"urn:v");
  // A successful write returns the traverser it was given, so the result can be compared with the
  // argument.
  EXPECT_EQ(xpModifyNode(attributes[1], &value, XP_MODIFY_SET_VALUE), attributes[1])
      << "nothing uses xmlns:u";
  EXPECT_NE(Image().find("xmlns:u=\"urn:v\""), std::string::npos) << Image();
  // The removed node cannot be returned, so a successful removal gives the parent element instead.
  HXPTRAVERSER parent = xpModifyNode(attributes[1], nullptr, XP_MODIFY_REMOVE);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(xpReadNode(parent, &info), RC_OK);
  EXPECT_EQ(Name(info), u"cmd");
  EXPECT_EQ(Image().find("xmlns:u"), std::string::npos) << Image();
  EXPECT_NE(Image().find("<cmd xmlns:p=\"urn:p\" a=\"1\"><p:e/></cmd>"), std::string::npos) << Image();
}


TEST_F(TraverserDeclarations, XPathSeesTheDeclarationAsTheContextNode) {
  const std::vector<HXPTRAVERSER> attributes = Attributes();
  ASSERT_EQ(attributes.size(), 3u);
  // The third expression goes up to the owner and asks for its attribute a, so it only selects the
  // declaration if the step to the parent works inside a predicate too.
  for (const char16_t* xpath : {u".", u"self::node()", u"self::node()[../@a]"}) {
    SCOPED_TRACE(Utf8(xpath));
    HXPTRAVERSER self = xpXPathSelectNodes(attributes[0], xpath, nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(xpListGetCount(self), 1u);
    XP_NODE_INFO* info = nullptr;
    ASSERT_EQ(xpReadNode(self, &info), RC_OK);
    EXPECT_EQ(Name(info), u"xmlns:p");
    EXPECT_EQ(Value(info), u"urn:p");
  }
  // The union is written out of order on purpose: the result must be sorted as the owner element,
  // its declaration, its attribute, and then the child element that follows.
  HXPTRAVERSER both = xpXPathSelectNodes(attributes[0], u". | .. | ../@a | following::*", nullptr);
  std::vector<std::u16string> names;
  for (HXPTRAVERSER t = both; t != nullptr; t = xpListGetNext(t)) {
    XP_NODE_INFO* info = nullptr;
    ASSERT_EQ(xpReadNode(t, &info), RC_OK);
    names.push_back(Name(info));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"cmd", u"xmlns:p", u"a", u"p:e"}))
      << "in document order";
}

// A record read from an element adds back to the same start tag: its
// declarations, prefixed attributes and children.
TEST_F(TraverserDeclarations, ReadRecordsAddBackToTheSameStartTags) {
  // The rows vary where a prefix is declared. In the second row p comes from cmd, so neither the
  // original nor the copy carries a declaration; in the last row the inner p hides the outer one
  // and both have to be written. The default namespace is covered both declared and taken back
  // with an empty value.
  const struct {
    const char* xml;     // the element read is the first child of cmd
    const char* element;  // its serialization, which the add writes again
  } cases[] = {
      {"<cmd><p:a xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\"><p:b p:z=\"3\"/></p:a></cmd>",
       "<p:a xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\"><p:b p:z=\"3\"/></p:a>"},
      {"<cmd xmlns:p=\"urn:p\"><p:a p:x=\"1\">v<p:b/></p:a></cmd>",
       "<p:a p:x=\"1\">v<p:b/></p:a>"},
      {"<cmd><p:a xmlns:q=\"urn:q\" xmlns:p=\"urn:p\" q:x=\"1\"><q:b/><c/></p:a></cmd>",
       "<p:a xmlns:q=\"urn:q\" xmlns:p=\"urn:p\" q:x=\"1\"><q:b/><c/></p:a>"},
      {"<cmd><a xmlns=\"urn:d\"><b x=\"1\"/><c xmlns=\"\"/></a></cmd>",
       "<a xmlns=\"urn:d\"><b x=\"1\"/><c xmlns=\"\"/></a>"},
      {"<cmd xmlns=\"urn:d\"><a><b><![CDATA[<c>]]></b></a></cmd>",
       "<a><b><![CDATA[<c>]]></b></a>"},
      {"<cmd><p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\" p:y=\"v\"/></p:a></cmd>",
       "<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\" p:y=\"v\"/></p:a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    Load(c.xml);
    XP_NODE_INFO* info = nullptr;
    ASSERT_EQ(xpReadNode(xpGetChild(root_, nullptr), &info), RC_OK);
    ClearRecords();
    // The record is passed on exactly as it was read, with its attributes and children, and
    // nothing is filled in by hand.
    HXPTRAVERSER added = xpModifyNode(root_, info, XP_MODIFY_ADD_CHILD);
    ASSERT_NE(added, nullptr) << Dump(TakeRecords());
    const std::string image = Image();
    // The original still stands in the text, so the first match is the element that was read; only
    // a second match beyond it proves that the copy was written the same way.
    const size_t first = image.find(c.element);
    ASSERT_NE(first, std::string::npos) << image;
    EXPECT_NE(image.find(c.element, first + 1), std::string::npos) << image;
    // Read back, the new element gives the same record.
    XP_NODE_INFO* again = nullptr;
    ASSERT_EQ(xpReadNode(added, &again), RC_OK);
    EXPECT_EQ(Name(again), Name(info));
    EXPECT_EQ(V(again->numAttributes), V(info->numAttributes));
  }
}

TEST_F(TraverserDeclarations, DeclarationsAndPrefixedNamesAddAsAttributes) {
  XP_NODE_INFO declaration{};
  declaration.pName = const_cast<TVCHAR*>(u"xmlns:q");
  declaration.pValue = const_cast<TVCHAR*>(u"urn:q");
  // The declaration has to be added first, since the attribute q:x added below needs its prefix
  // bound.
  HXPTRAVERSER q = xpModifyNode(root_, &declaration, XP_MODIFY_ADD_ATTRIBUTE);
  ASSERT_NE(q, nullptr) << Dump(TakeRecords());
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(q, &info), RC_OK);
  EXPECT_EQ(Name(info), u"xmlns:q");
  XP_NODE_INFO prefixed{};
  prefixed.pName = const_cast<TVCHAR*>(u"q:x");
  prefixed.pValue = const_cast<TVCHAR*>(u"7");
  HXPTRAVERSER x = xpModifyNode(root_, &prefixed, XP_MODIFY_ADD_ATTRIBUTE);
  ASSERT_NE(x, nullptr) << Dump(TakeRecords());
  ASSERT_EQ(xpReadNode(x, &info), RC_OK);
  EXPECT_EQ(Value(info), u"7");
  // The new declaration is placed with the other declarations, ahead of the older attribute a,
  // while the ordinary attribute goes to the end.
  EXPECT_NE(Image().find("xmlns:q=\"urn:q\" a=\"1\" q:x=\"7\""), std::string::npos) << Image();
}

TEST_F(TraverserDeclarations, AnAddThatFailsPartWayLeavesTheTreeAsItWas) {
  const std::string before = Image();
  // The unbound prefix sits on the innermost of three levels, under v:t and d, so the elements
  // above it are valid in themselves and must not be left behind.
  XP_ATTRIBUTE_INFO bad[] = {{const_cast<TVCHAR*>(u"z:y"), const_cast<TVCHAR*>(u"1")}};
  XP_NODE_INFO grandchild{};
  grandchild.pName = const_cast<TVCHAR*>(u"g");
  grandchild.numAttributes = 1;
  grandchild.pAttributes = bad;  // z is declared nowhere
  XP_NODE_INFO children[2] = {};
  children[0].pName = const_cast<TVCHAR*>(u"p:c");
  children[1].pName = const_cast<TVCHAR*>(u"d");
  children[1].numChildren = 1;
  children[1].pChildren = &grandchild;
  // The new element's own prefix is declared by one of its own attributes, so the declarations
  // have to take effect before the name v:t is resolved.
  XP_ATTRIBUTE_INFO own[] = {{const_cast<TVCHAR*>(u"xmlns:v"), const_cast<TVCHAR*>(u"urn:v")}};
  XP_NODE_INFO top{};
  top.pName = const_cast<TVCHAR*>(u"v:t");
  top.numAttributes = 1;
  top.pAttributes = own;
  top.numChildren = 2;
  top.pChildren = children;
  ClearRecords();
  EXPECT_EQ(xpModifyNode(root_, &top, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  EXPECT_EQ(CountRecords(TakeRecords(), u"failed to add attribute[z:y=1]."), 1u);
  EXPECT_EQ(Image(), before);
  // With the count at zero the faulty attribute is no longer part of the record, and the otherwise
  // identical input now succeeds. p:c needs no declaration of its own because cmd binds p.
  grandchild.numAttributes = 0;
  ASSERT_NE(xpModifyNode(root_, &top, XP_MODIFY_ADD_CHILD), nullptr);
  EXPECT_NE(Image().find("<v:t xmlns:v=\"urn:v\"><p:c/><d><g/></d></v:t>"), std::string::npos)
      << Image();
}

}  // namespace
}  // namespace tvx::test
