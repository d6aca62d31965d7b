// GetAttributes, GetAttributeName, GetAttributeValue, PutAttributeValue,
// RemoveAttribute and SetAttribute through the exported functions.
#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

#include "tests/unit/flat_doc_fixture.h"

namespace tvx::test {
namespace {

// Tests use List to compare an element's whole attribute state in one check, so an unexpected
// extra, missing or reordered attribute fails as clearly as a wrong value.
class AttributeFunctions : public FlatDocTest {
 protected:
  // name=value pairs of the element's attributes, in listing order.
  std::vector<std::pair<std::u16string, std::u16string>> List(PNODE element) {
    // Both outputs start with values the call should not produce, so the checks below prove that
    // it wrote them.
    uint64_t count = 77;
    uint32_t code = 99;
    // A null array of size 0 asks only for the total. It succeeds with code RC_OK and stores 0 in
    // count, since no handle was written; the second call then gets an array of exactly that size.
    const uint64_t n = GetAttributes(element, nullptr, 0, &count, &code);
    EXPECT_EQ(code, RC_OK);
    EXPECT_EQ(count, 0u);
    Handles handles(n);
    EXPECT_EQ(GetAttributes(element, handles.data(), n, &count, &code), n);
    EXPECT_EQ(code, RC_OK);
    EXPECT_EQ(count, n);
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (size_t i = 0; i < handles.size(); ++i) {
      out.emplace_back(ReadString(GetAttributeName, handles[i]), AttrValueOf(handles[i]));
    }
    return out;
  }
};

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Values come back with entities resolved: the source text &lt;&amp; is listed as the two
// characters <&. An element without attributes gives an empty list and still RC_OK, which List
// checks on the way.
TEST_F(AttributeFunctions, ListingGivesAttributeNodesInOrder) {
  Load("<cmd xmlns:p=\"urn:p\" b=\"2\" p:a=\"1\" c=\"&lt;&amp;\"><e/></cmd>");
  // Namespace declarations are attribute nodes too, listed first.
  EXPECT_EQ(List(root_), (Pairs{{u"xmlns:p", u"urn:p"}, {u"b", u"2"}, {u"p:a", u"1"}, {u"c", u"<&"}}));
  EXPECT_EQ(List(One(u"e")), Pairs{});
}

TEST_F(AttributeFunctions, ShortArrayIsLeftUntouched) {
  Load("<cmd a=\"1\" b=\"2\" c=\"3\"/>");
  // A marker that is only compared, never dereferenced or passed in as a node.
  PNODE sentinel = reinterpret_cast<PNODE>(0x1);
  PNODE buf[2] = {sentinel, sentinel};
  uint64_t count = 77;
  uint32_t code = 99;
  // Three attributes do not fit in two slots. The call returns the 3 it needs, stores 0 in count
  // and fills nothing, not even the two that would fit.
  EXPECT_EQ(GetAttributes(root_, buf, 2, &count, &code), 3u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buf[0], sentinel);
  EXPECT_EQ(buf[1], sentinel);
  ExpectRecord(TakeRecords(), u"attBufSize is short. attBufSize[2] retNum[3]", kError, 0,
               kApiUnit);
}

TEST_F(AttributeFunctions, NodesWithoutAttributeMapFail) {
  Load("<cmd a=\"1\">text</cmd>");
  for (const char16_t* xpath : {u"text()", u"@a"}) {
    PNODE node = One(xpath);
    uint64_t count = 77;
    uint32_t code = 99;
    // Drops what the previous round and the lookup may have logged, so the check below sees the
    // record of this call.
    ClearRecords();
    EXPECT_EQ(GetAttributes(node, nullptr, 0, &count, &code), 0u);
    EXPECT_EQ(code, RC_FAILED);
    EXPECT_EQ(count, 0u);
    ExpectRecord(TakeRecords(), u"pAttributeList is NULL.", kWarning, 0, kCoreUnit);
  }
}

TEST_F(AttributeFunctions, NameAndValueFollowTheirBufferRules) {
  Load("<cmd xmlns:p=\"urn:p\" p:long=\"abc\"/>");
  PNODE attribute = One(u"@*");
  // The name: 0 with code 3 for a buffer without room for the terminator.
  char16_t name[6] = {u'#'};
  uint32_t code = 99;
  // The name p:long has 6 characters and the sizing call returns 6 without the terminator. A
  // buffer of 6 is therefore one short; 7 would be needed.
  EXPECT_EQ(GetAttributeName(attribute, nullptr, 0, &code), 6u);
  EXPECT_EQ(GetAttributeName(attribute, name, 6, &code), 0u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(name[0], u'#');
  EXPECT_EQ(ReadString(GetAttributeName, attribute), u"p:long");

  // The value: the length comes back even after code 3.
  char16_t value[3] = {u'#'};
  EXPECT_EQ(GetAttributeValue(attribute, nullptr, 0, &code), 3u);
  EXPECT_EQ(code, RC_OK);
  // The short name buffer above may have logged too, so the store is emptied before the value call
  // is checked.
  ClearRecords();
  // The value abc needs 4 units with its terminator. Given 3, the call leaves the buffer alone but
  // still returns 3, where the name call returned 0.
  EXPECT_EQ(GetAttributeValue(attribute, value, 3, &code), 3u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(value[0], u'#');
  ExpectRecord(TakeRecords(), u"outBufSize is short. outBufSize[3], srcBufSize[3]", kError, 0,
               kCoreUnit);
}

TEST_F(AttributeFunctions, ValueOfAnElementHandleFails) {
  Load("<cmd a=\"1\">text</cmd>");
  uint32_t code = 99;
  char16_t buf[8] = {u'#'};
  EXPECT_EQ(GetAttributeValue(root_, buf, 8, &code), 0u);
  EXPECT_EQ(code, RC_FAILED);
  EXPECT_EQ(buf[0], u'#');
  ExpectRecord(TakeRecords(), u"elementValue.vt is not VT_BSTR. vt[1]", kError, 0, kCoreUnit);
}

TEST_F(AttributeFunctions, WritesAddOverwriteAndRemove) {
  Load("<cmd a=\"1\" b=\"2\"/>");
  // Overwriting keeps an attribute's place in the listing, so a stays first, while the new z goes
  // to the end. The write to b goes through the attribute's own handle instead of the element and
  // a name.
  EXPECT_EQ(SetAttribute(root_, u"a", u"one"), RC_OK);
  EXPECT_EQ(SetAttribute(root_, u"z", u"new"), RC_OK);
  EXPECT_EQ(PutAttributeValue(One(u"@b"), u"two"), RC_OK);
  EXPECT_EQ(List(root_), (Pairs{{u"a", u"one"}, {u"b", u"two"}, {u"z", u"new"}}));

  EXPECT_EQ(RemoveAttribute(root_, u"a"), RC_OK);
  // Removing a name the element does not have counts as success and changes nothing.
  EXPECT_EQ(RemoveAttribute(root_, u"missing"), RC_OK);
  EXPECT_EQ(List(root_), (Pairs{{u"b", u"two"}, {u"z", u"new"}}));
}

TEST_F(AttributeFunctions, WrongKindOfNodeOrNameFails) {
  Load("<cmd a=\"1\">text</cmd>");
  PNODE attribute = One(u"@a");
  PNODE text = One(u"text()");
  // Every call takes all three handles so that one function pointer type fits the whole table;
  // each lambda has no captures and uses just the handle it needs.
  struct Case {
    const char* what;
    uint32_t (*call)(PNODE element, PNODE attribute, PNODE text);
    const char16_t* message;
    int32_t code;
  };
  const Case cases[] = {
      {"put value on element", [](PNODE e, PNODE, PNODE) { return PutAttributeValue(e, u"v"); },
       u"QueryInterface() failed.", kNoInterface},
      {"put value on text", [](PNODE, PNODE, PNODE t) { return PutAttributeValue(t, u"v"); },
       u"QueryInterface() failed.", kNoInterface},
      {"set on attribute", [](PNODE, PNODE a, PNODE) { return SetAttribute(a, u"n", u"v"); },
       u"QueryInterface() failed.", kNoInterface},
      {"remove on text", [](PNODE, PNODE, PNODE t) { return RemoveAttribute(t, u"a"); },
       u"QueryInterface() failed.", kNoInterface},
      {"set a name that is no XML name",
       [](PNODE e, PNODE, PNODE) { return SetAttribute(e, u"1 bad", u"v"); },
       u"setAttribute() failed.", static_cast<int32_t>(0x80070057u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    EXPECT_EQ(c.call(root_, attribute, text), RC_FAILED);
    ExpectRecord(TakeRecords(), c.message, kError, c.code, kCoreUnit);
  }
  // None of the failed calls may leave a trace: the element still has its one attribute and the
  // text node its content.
  EXPECT_EQ(List(root_), (Pairs{{u"a", u"1"}}));
  EXPECT_EQ(AttrValueOf(text), u"text");
}

TEST_F(AttributeFunctions, BadParametersChangeNothing) {
  Load("<cmd a=\"1\"/>");
  PNODE attribute = One(u"@a");
  uint64_t count = 77;
  uint32_t code = 99;
  char16_t buf[4] = {u'#'};
  struct Case {
    const char* what;
    uint32_t result;  // the code returned or stored
    const char16_t* messageStart;
  };
  // The calls run while this array is being initialised, and braces guarantee left-to-right order,
  // so record i belongs to case i. In the comma expressions, code is reset to 99, the call is
  // made, and the code it stored becomes the result.
  const Case cases[] = {
      {"attributes of null", (GetAttributes(nullptr, nullptr, 0, &count, &code), code),
       u"Bad parameter. element[0x"},
      {"attributes without count", (code = 99, GetAttributes(root_, nullptr, 0, nullptr, &code), code),
       u"Bad parameter. element[0x"},
      {"name of null", (code = 99, GetAttributeName(nullptr, buf, 4, &code), code),
       u"Bad parameter. attribute[0x"},
      {"value of null", (code = 99, GetAttributeValue(nullptr, buf, 4, &code), code),
       u"Bad parameter. attribute[0x"},
      {"put null value", PutAttributeValue(attribute, nullptr), u"Bad parameter. attribute[0x"},
      {"remove null name", RemoveAttribute(root_, nullptr), u"Bad parameter. element[0x"},
      {"set null name", SetAttribute(root_, nullptr, u"v"), u"Bad parameter. element[0x"},
      {"set null value", SetAttribute(root_, u"n", nullptr), u"Bad parameter. element[0x"},
      {"set on null", SetAttribute(nullptr, u"n", u"v"), u"Bad parameter. element[0x"},
  };
  const auto records = TakeRecords();
  // Stops the test on a mismatch, because the loop indexes records by case number and would
  // otherwise pair them wrongly or read past the end.
  ASSERT_EQ(records.size(), std::size(cases)) << Dump(records);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(cases[i].result, RC_BAD_PARAMETER);
    // A find that may only match at position 0 is a prefix test; the pointer values that follow
    // differ from run to run.
    EXPECT_EQ(records[i].message.rfind(cases[i].messageStart, 0), 0u) << records[i].messageUtf8();
    EXPECT_EQ(records[i].level, kError);
    EXPECT_EQ(records[i].code, 0);
    EXPECT_EQ(records[i].file, kApiUnit);
  }
  EXPECT_EQ(count, 77u);  // the count stays unwritten on a bad parameter
  EXPECT_EQ(buf[0], u'#');
  // Index 6 is the "set null name" case. A case inserted before it shifts the index, so these two
  // lines must move with the table.
  EXPECT_NE(records[6].message.find(u"] pAttributeName[0x"), std::u16string::npos);
  EXPECT_NE(records[6].message.find(u"] pAttributeValue[0x"), std::u16string::npos);
  EXPECT_EQ(List(root_), (Pairs{{u"a", u"1"}}));
}

// An attribute held by a handle stays readable and writable after removal,
// and after its document is gone.
TEST_F(AttributeFunctions, RemovedAttributeStaysValid) {
  Load("<cmd keep=\"k\" gone=\"g\"/>");
  PNODE gone = One(u"@gone");
  Handles listed(2);
  uint64_t count = 0;
  uint32_t code = 99;
  // The handles are used below, so the test cannot go on without both: listed[0] is keep and
  // listed[1] is gone.
  ASSERT_EQ(GetAttributes(root_, listed.data(), 2, &count, &code), 2u);

  EXPECT_EQ(RemoveAttribute(root_, u"gone"), RC_OK);
  EXPECT_EQ(AttrValueOf(gone), u"g");
  EXPECT_EQ(ReadString(GetAttributeName, gone), u"gone");
  EXPECT_EQ(AttrValueOf(listed[1]), u"g");
  // Two handles obtained separately, by XPath and by listing, reach the same attribute: a write
  // through one is read back through the other, even though the element no longer lists it.
  EXPECT_EQ(PutAttributeValue(gone, u"changed"), RC_OK);
  EXPECT_EQ(AttrValueOf(listed[1]), u"changed");
  EXPECT_EQ(List(root_), (Pairs{{u"keep", u"k"}}));

  DeleteDoc(doc_);
  // Keeps the fixture from holding on to a document that is already deleted.
  doc_ = nullptr;
  EXPECT_EQ(AttrValueOf(gone), u"changed");
  EXPECT_EQ(ReadString(GetAttributeName, listed[0]), u"keep");
  // The element handle outlives the document as well and still accepts a new attribute.
  EXPECT_EQ(SetAttribute(root_, u"late", u"l"), RC_OK);
}

}  // namespace
}  // namespace tvx::test
