// SetElementValue, GetElementValue, GetElementText and NodeHasCData through
// the exported functions.
#include <gtest/gtest.h>

#include "tests/unit/flat_doc_fixture.h"

namespace tvx::test {
namespace {

// Exercises reading and writing the content of elements and attributes through the exported
// functions, checking results together with return codes, log records and what happens to the
// caller's buffer. Each test loads its own document, works from root_ or from handles that One
// selects by XPath, and confirms writes by reading them back. Captured records accumulate between
// calls, so a test empties them before the step whose records it checks. Codes start at 99 and
// buffers at '#', so a call that leaves its output untouched can be told from one that writes it.
class ValueFunctions : public FlatDocTest {};

// The two readings of content: the value is the first text-or-CDATA child,
// the text is everything below the element.
struct ReadCase {
  const char* xml;
  std::u16string value;
  std::u16string text;
  // Follows the same child as the value: 1 only when the first text-or-CDATA child is a CDATA
  // section, so a section behind plain text gives 0.
  int32_t hasCData;
};

TEST_F(ValueFunctions, ValueAndTextReadTheContentDifferently) {
  // In the third row the first such child is the section, so the value is "c<d>" with its brackets
  // literal, and the text goes on to "c<d>after". Comments and processing instructions count for
  // neither reading. The last row's six UTF-8 bytes become three UTF-16 units, the second
  // character being a surrogate pair.
  const ReadCase cases[] = {
      {"<cmd><b>inner</b>tail</cmd>", u"tail", u"innertail", 0},
      {"<cmd>text<![CDATA[cdata]]></cmd>", u"text", u"textcdata", 0},
      {"<cmd><![CDATA[c<d>]]>after</cmd>", u"c<d>", u"c<d>after", 1},
      {"<cmd><b/><![CDATA[x]]></cmd>", u"x", u"x", 1},
      {"<cmd><!--note--><?pi data?>v</cmd>", u"v", u"v", 0},
      {"<cmd><b>only inside</b></cmd>", u"", u"only inside", 0},
      {"<cmd>\xC3\xA9\xF0\x9F\x98\x80</cmd>", u"\u00E9\U0001F600", u"\u00E9\U0001F600", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.xml);
    Load(c.xml);
    EXPECT_EQ(ValueOf(root_), c.value);
    EXPECT_EQ(ReadString(GetElementText, root_), c.text);
    EXPECT_EQ(NodeHasCData(root_), c.hasCData);
  }
}

TEST_F(ValueFunctions, EmptyElementValueIsWrittenButTextLeavesBufferUntouched) {
  Load("<cmd/>");
  // One unit is exactly enough for the terminator of an empty value.
  char16_t one[1] = {u'#'};
  uint32_t code = 99;
  EXPECT_EQ(GetElementValue(root_, one, 1, &code), 0u);
  EXPECT_EQ(code, RC_OK);
  EXPECT_EQ(one[0], u'\0');

  char16_t buf[4] = {u'#', u'#', u'#', u'#'};
  ClearRecords();
  code = 99;
  // With nothing to copy, GetElementText succeeds without writing even a terminator, so callers
  // must go by the returned length and not read the buffer.
  EXPECT_EQ(GetElementText(root_, buf, 4, &code), 0u);
  EXPECT_EQ(code, RC_OK);
  EXPECT_EQ(buf[0], u'#');
  ExpectRecord(TakeRecords(), u"valueSize is 0.", kWarning, 0, kCoreUnit);

  // A buffer without room for the terminator is short even for "".
  code = 99;
  EXPECT_EQ(GetElementValue(root_, one, 0, &code), 0u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
}

TEST_F(ValueFunctions, ShortBuffersReturnZeroWithCodeThree) {
  Load("<cmd>abcd</cmd>");
  using Reader = uint64_t (*)(PNODE, TVCHAR*, uint64_t, uint32_t*);
  const Reader readers[] = {GetElementValue, GetElementText};
  for (Reader read : readers) {
    // Four characters need five units with the terminator. The record's srcBufSize of 4 leaves the
    // terminator out, which is why equal sizes still count as short. Nothing is truncated into the
    // buffer.
    char16_t buf[4] = {u'#', u'#', u'#', u'#'};
    uint32_t code = 99;
    ClearRecords();
    EXPECT_EQ(read(root_, buf, 4, &code), 0u);
    EXPECT_EQ(code, RC_BUFFER_SHORT);
    EXPECT_EQ(buf[0], u'#');
    const auto records = TakeRecords();
    ExpectRecord(records, u"SetOutputString() failed.", kError, 0, kCoreUnit);
    ExpectRecord(records, u"outBufSize is short. outBufSize[4], srcBufSize[4]", kError, 0,
                 kCoreUnit);

    char16_t exact[5];
    EXPECT_EQ(read(root_, exact, 5, &code), 4u);
    EXPECT_EQ(code, RC_OK);
    EXPECT_EQ(std::u16string(exact), u"abcd");
  }
}

TEST_F(ValueFunctions, WritesAsTextReplaceAndAsCDataAppend) {
  Load("<cmd><m>old<b>child</b></m><e/></cmd>");
  PNODE m = One(u"m");
  // The section is added behind "old" and <b>, so the value still reads "old" and NodeHasCData
  // stays 0, while the text gains "cdata" at its end.
  EXPECT_EQ(SetElementValue(m, u"cdata", 1), RC_OK);
  EXPECT_EQ(ValueOf(m), u"old");
  EXPECT_EQ(NodeHasCData(m), 0);
  EXPECT_EQ(ReadString(GetElementText, m), u"oldchildcdata");

  // A text write drops all earlier children, <b> and the section included, leaving the single node
  // counted below.
  EXPECT_EQ(SetElementValue(m, u"new", 0), RC_OK);
  EXPECT_EQ(ValueOf(m), u"new");
  EXPECT_EQ(ReadString(GetElementText, m), u"new");
  uint64_t count = 0;
  // A null array of size 0 asks only for the count.
  EXPECT_EQ(SelectNodesInElement(m, u"node()", nullptr, 0, &count), RC_OK);
  EXPECT_EQ(count, 1u);

  // Two CDATA writes give two sections; the value reads the first.
  PNODE e = One(u"e");
  EXPECT_EQ(SetElementValue(e, u"first", 1), RC_OK);
  EXPECT_EQ(SetElementValue(e, u"second", 1), RC_OK);
  EXPECT_EQ(ValueOf(e), u"first");
  EXPECT_EQ(ReadString(GetElementText, e), u"firstsecond");
  EXPECT_EQ(SelectNodesInElement(e, u"node()", nullptr, 0, &count), RC_OK);
  EXPECT_EQ(count, 2u);
}

TEST_F(ValueFunctions, CDataOnEmptyElementIsSeenByNodeHasCData) {
  Load("<cmd><e/></cmd>");
  PNODE e = One(u"e");
  EXPECT_EQ(NodeHasCData(e), 0);
  ClearRecords();
  EXPECT_EQ(SetElementValue(e, u"x", 1), RC_OK);
  EXPECT_EQ(NodeHasCData(e), 1);
  ExpectRecord(TakeRecords(), u"child nodes count = 1", kWarning, 77777, kCoreUnit);
}

TEST_F(ValueFunctions, WrongKindOfNodeIsRefused) {
  Load("<cmd id=\"1\">t</cmd>");
  PNODE text = One(u"text()");
  for (PNODE node : {text}) {
    // The refusal does not depend on the CDATA flag: a text node takes neither kind of write.
    for (int32_t cdata : {0, 1}) {
      ClearRecords();
      EXPECT_EQ(SetElementValue(node, u"v", cdata), RC_FAILED);
      ExpectRecord(TakeRecords(), u"QueryInterface() failed.", kError,
                   kNoInterface, kCoreUnit);
    }
    uint32_t code = 99;
    ClearRecords();
    EXPECT_EQ(GetElementText(node, nullptr, 0, &code), 0u);
    EXPECT_EQ(code, RC_FAILED);
    ExpectRecord(TakeRecords(), u"QueryInterface() failed.", kError,
                 kNoInterface, kCoreUnit);
  }
  // The refused writes left the content as loaded.
  EXPECT_EQ(AttrValueOf(text), u"t");
}

// An attribute's value is its text child, as in the DOM: the value and the
// text read it, and both writes replace it.
TEST_F(ValueFunctions, AttributeHandlesReadAndWriteTheirValue) {
  Load("<cmd xmlns:p=\"urn:p\" id=\"1\" p:e=\"\"><c id=\"2\"/></cmd>");
  Handles listed(3);
  uint64_t count = 0;
  uint32_t code = 99;
  // The checks below index into this order: the namespace declaration, then id, then p:e.
  ASSERT_EQ(GetAttributes(root_, listed.data(), listed.size(), &count, &code), 3u);
  ASSERT_EQ(code, RC_OK);
  EXPECT_EQ(ValueOf(listed[0]), u"urn:p") << "a declaration's value is its URI";
  EXPECT_EQ(ReadString(GetElementText, listed[0]), u"urn:p");
  PNODE selected = One(u"//c/@id");
  // One handle comes from the attribute list and one from XPath; both must behave alike.
  for (PNODE id : {listed[1], selected}) {
    const std::u16string before = id == selected ? u"2" : u"1";
    EXPECT_EQ(ValueOf(id), before);
    EXPECT_EQ(ReadString(GetElementText, id), before);
    ClearRecords();
    EXPECT_EQ(NodeHasCData(id), 0);
    ExpectRecord(TakeRecords(), u"child nodes count = 1", kWarning, 77777, kCoreUnit);
    // Text goes first, then CDATA. The second pass must read "as cdata" and not "as textas cdata",
    // since the flag does not make an attribute append as it does an element.
    for (int32_t cdata : {0, 1}) {
      const std::u16string value = cdata ? u"as cdata" : u"as text";
      EXPECT_EQ(SetElementValue(id, value.c_str(), cdata), RC_OK);
      EXPECT_EQ(AttrValueOf(id), value);
      EXPECT_EQ(ValueOf(id), value);
      EXPECT_EQ(NodeHasCData(id), 0) << "an attribute holds no CDATA";
    }
  }
  PNODE empty = listed[2];
  EXPECT_EQ(ValueOf(empty), u"");
  ClearRecords();
  code = 99;
  EXPECT_EQ(GetElementText(empty, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_OK);
  ExpectRecord(TakeRecords(), u"valueSize is 0.", kWarning, 0, kCoreUnit);
  EXPECT_EQ(NodeHasCData(empty), 0);
  EXPECT_EQ(SetElementValue(empty, u"now", 0), RC_OK);
  uint32_t got = 99;
  PNODE none = GetFirstChild(listed[1], &got);
  EXPECT_EQ(none, nullptr) << "no element children";
  EXPECT_EQ(ReadString(GetElementText, root_), u"") << "not in the element's child list";
}

TEST_F(ValueFunctions, BadParametersChangeNothing) {
  Load("<cmd>keep</cmd>");
  ClearRecords();
  EXPECT_EQ(SetElementValue(nullptr, u"v", 0), RC_BAD_PARAMETER);
  EXPECT_EQ(SetElementValue(root_, nullptr, 1), RC_BAD_PARAMETER);
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 2u) << Dump(records);
  for (const Record& r : records) {
    // Only the fixed parts of the message are compared, because the pointer values in it vary.
    EXPECT_EQ(r.message.rfind(u"Bad parameter. element[0x", 0), 0u) << r.messageUtf8();
    EXPECT_NE(r.message.find(u"] textValue[0x"), std::u16string::npos) << r.messageUtf8();
    EXPECT_EQ(r.level, kError);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.file, kApiUnit);
  }

  using Reader = uint64_t (*)(PNODE, TVCHAR*, uint64_t, uint32_t*);
  for (Reader read : {static_cast<Reader>(GetElementValue), static_cast<Reader>(GetElementText)}) {
    char16_t buf[8] = {u'#'};
    uint32_t code = 99;
    EXPECT_EQ(read(nullptr, buf, 8, &code), 0u);
    EXPECT_EQ(code, RC_BAD_PARAMETER);
    EXPECT_EQ(buf[0], u'#');
    // Without a code pointer the failure shows only in the returned 0 and the record, even though
    // the node and buffer are valid.
    EXPECT_EQ(read(root_, buf, 8, nullptr), 0u);
    EXPECT_EQ(buf[0], u'#');
    records = TakeRecords();
    ASSERT_EQ(records.size(), 2u) << Dump(records);
    for (const Record& r : records) {
      EXPECT_EQ(r.message.rfind(u"Bad parameter. element[0x", 0), 0u) << r.messageUtf8();
      EXPECT_NE(r.message.find(u"] pErrCode[0x"), std::u16string::npos) << r.messageUtf8();
      EXPECT_EQ(r.file, kApiUnit);
    }
  }
  EXPECT_EQ(ValueOf(root_), u"keep");

  ClearRecords();
  // Unlike the readers above, a null node here simply gives 0 and logs nothing.
  EXPECT_EQ(NodeHasCData(nullptr), 0);
  EXPECT_TRUE(TakeRecords().empty());
}

// A text node held by a handle stays readable after the parent's content is
// replaced, and after the document is gone.
TEST_F(ValueFunctions, ReplacedTextChildStaysValid) {
  Load("<cmd><a>old</a></cmd>");
  PNODE a = One(u"a");
  PNODE oldText = One(u"a/text()");
  EXPECT_EQ(SetElementValue(a, u"new", 0), RC_OK);
  // The handle keeps the removed node and its content alive, apart from the new text now under the
  // element.
  EXPECT_EQ(AttrValueOf(oldText), u"old");
  EXPECT_EQ(ValueOf(a), u"new");
  uint32_t code = 99;
  EXPECT_EQ(GetParentNode(oldText, &code), nullptr);  // detached
  EXPECT_EQ(code, RC_FAILED);

  DeleteDoc(doc_);
  doc_ = nullptr;
  EXPECT_EQ(AttrValueOf(oldText), u"old");
  EXPECT_EQ(ValueOf(a), u"new");
  // The element can still be edited without its document: the section lands behind "new", giving
  // "newafter".
  EXPECT_EQ(SetElementValue(a, u"after", 1), RC_OK);
  EXPECT_EQ(ReadString(GetElementText, a), u"newafter");
}

}  // namespace
}  // namespace tvx::test
