// Namespace declarations as attribute nodes through the flat and traverser
// functions: listing, names and values, value writes, removal by name.
#include <utility>
#include <vector>

#include "tests/unit/flat_doc_fixture.h"
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

constexpr char kXml[] = "<cmd xmlns:p=\"urn:p\" xmlns:u=\"urn:u\" a=\"1\"><p:e/></cmd>";

class FlatDeclarations : public FlatDocTest {
 protected:
  void SetUp() override {
    Load(kXml);
    uint64_t count = 0;
    uint32_t code = 99;
    const uint64_t n = GetAttributes(root_, nullptr, 0, &count, &code);
    ASSERT_EQ(code, RC_OK);
    handles_.Resize(n);
    ASSERT_EQ(GetAttributes(root_, handles_.data(), n, &count, &code), n);
    ASSERT_EQ(code, RC_OK);
  }
  std::vector<std::pair<std::u16string, std::u16string>> Listed() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (size_t i = 0; i < handles_.size(); ++i) {
      out.emplace_back(ReadString(GetAttributeName, handles_[i]), AttrValueOf(handles_[i]));
    }
    return out;
  }
  Handles handles_;  // xmlns:p, xmlns:u, a
};

TEST_F(FlatDeclarations, ListedNamedAndValued) {
  EXPECT_EQ(Listed(), (std::vector<std::pair<std::u16string, std::u16string>>{
                          {u"xmlns:p", u"urn:p"}, {u"xmlns:u", u"urn:u"}, {u"a", u"1"}}));
}

TEST_F(FlatDeclarations, WritesAndRemovalsRefuseWhatNamesUse) {
  EXPECT_EQ(PutAttributeValue(handles_[0], u"urn:other"), RC_FAILED);
  EXPECT_EQ(RemoveAttribute(root_, u"xmlns:p"), RC_FAILED);
  EXPECT_EQ(PutAttributeValue(handles_[1], u"urn:v"), RC_OK);
  EXPECT_EQ(RemoveAttribute(root_, u"xmlns:u"), RC_OK);
  EXPECT_EQ(AttrValueOf(handles_[0]), u"urn:p");
  EXPECT_EQ(AttrValueOf(handles_[1]), u"urn:v") << "the removed declaration stays readable";
  Handles after(2);
  uint64_t count = 0;
  uint32_t code = 99;
  EXPECT_EQ(GetAttributes(root_, after.data(), 2, &count, &code), 2u);
  EXPECT_EQ(ReadString(GetAttributeName, after[0]), u"xmlns:p");
  EXPECT_EQ(ReadString(GetAttributeName, after[1]), u"a");
}

TEST_F(FlatDeclarations, HandlesOutliveTheDocument) {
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
    for (HXPTRAVERSER t = xpGetAttribute(root_, nullptr); t != nullptr; t = xpListGetNext(t)) {
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(TraverserDeclarations, RecordsListThemAmongTheAttributes) {
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(root_, &info), RC_OK);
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
  ASSERT_EQ(xpReadNode(xpGetParent(attributes[0]), &info), RC_OK);
  EXPECT_EQ(Name(info), u"cmd");

  XP_NODE_INFO value{};
  value.pValue = const_cast<TVCHAR*>(u"urn:other");
  EXPECT_EQ(xpModifyNode(attributes[0], &value, XP_MODIFY_SET_VALUE), nullptr);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  EXPECT_EQ(xpModifyNode(attributes[0], nullptr, XP_MODIFY_REMOVE), nullptr) << "p:e uses it";
  EXPECT_EQ(LastError(), XPERR_FAILED);
  HXPTRAVERSER parent = xpModifyNode(attributes[1], nullptr, XP_MODIFY_REMOVE);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(xpReadNode(parent, &info), RC_OK);
  EXPECT_EQ(Name(info), u"cmd");
  EXPECT_EQ(Image().find("xmlns:u"), std::string::npos) << Image();
  EXPECT_NE(Image().find("<cmd xmlns:p=\"urn:p\" a=\"1\"><p:e/></cmd>"), std::string::npos) << Image();
}

}  // namespace
}  // namespace tvx::test
