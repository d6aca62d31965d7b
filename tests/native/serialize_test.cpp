// The native serializer writes the bytes the libxml2 engine writes for the
// same tree.
#include <gtest/gtest.h>

#include "libtarvex/engine/native/document_type_text.h"
#include "tests/native/serialize_compare.h"

namespace tvx::engine::native::test {
namespace {

// Documents loaded from bytes, each written by both serializers.
TEST(NativeSerialize, WritesTheBytesOfTheLibxml2Engine) {
  // What a document declares decides the encoding it is written in, not how it is read here: the
  // ones declaring UTF-16 or Shift_JIS are plain ASCII with character references. The sources are
  // C strings, so none may hold a zero byte.
  const char* const sources[] = {
      "<r/>",
      "<?xml version=\"1.0\"?>\n<!--c-->\n<?p d?>\n<r a='x&quot;y'><e></e><t>&lt;&amp;&gt;</t></r>\n<!--z-->",
      "<p:r xmlns:p='urn:x' xmlns='urn:d' p:a='1' b='2'><p:c/><d xmlns=''/></p:r>",
      "<a>\r&#13;&#9;\t\"&apos;&gt;]]&gt;</a>",
      "<a b=\"&#13;&#10;&#9;&lt;&gt;&amp;&quot;&apos;'\" c='\"'/>",
      "<a><?p?><?q ?><?r  d ?><!----><![CDATA[]]><![CDATA[a]]]]><![CDATA[>b]]><![CDATA[]]]]></a>",
      "<a b=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9</a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"\xC3\xA9\"/>",
      // Indentation: element content indented, content with text left as it is.
      "<r><a><b/><c>t</c><!--x--><?p d?><d><e/></d></a><f>x<g/></f></r>",
      "<a><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q><r><s><t><u><v><w><x><y><z><a1><a2>"
      "<a3><a4><a5><a6/></a5></a4></a3></a2></a1></z></y></x></w></v></u></t></s></r></q></p></o>"
      "</n></m></l></k></j></i></h></g></f></e></d></c></b></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\xA4\">\xE9</a>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a b=\"&#233;\">&#233;&#x10000;<![CDATA[x]]></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"&#233;\">&#233;&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><a>&#233;&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-10646-UCS-2\"?><a>&#233;&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"UCS-2\"?><a>&#233;&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a b=\"&#233;&#8364;&#x10000;\">&#233;&#x2603;</a>",
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>&#x3042;&#x2603;&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a>&#x3042;x&#x3044;</a>",
      // Refused: characters the encoding lacks where no reference may stand.
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><![CDATA[&#8364;]]><!--\xE2\x82\xAC--></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><!--x\xE2\x82\xAC--></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><?p \xE2\x82\xAC?></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><\xE2\x82\xAC/>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a \xC3\xA9=\"1\"/>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><\xC3\xA9:a xmlns:\xC3\xA9=\"u\"/>",
      "<?xml version=\"1.0\" encoding=\"UTF-32\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"utf-7\"?><a b=\"1\">x</a>",
      "<?xml version=\"1.0\" encoding=\"HTML\"?><a/>",
  };
  for (const char* source : sources) {
    // The length comes from the terminating zero, which is why the UTF-16 documents cannot be
    // given in UTF-16 themselves.
    const std::string text(source);
    Ref<Document> doc;
    ASSERT_EQ(Document::Create(doc), kOk);
    bool ok = false;
    // The bytes as they stand in ISO-8859-1; the rest as UTF-8.
    const bool latin1 = text.find("ISO-8859-1\"?><a b") != std::string::npos;
    // The search matches one source, the ISO-8859-1 document whose root opens with an attribute b.
    // Its single bytes E9 and A4 are not valid UTF-8, so it has to go through LoadBytes, where the
    // declaration applies. Another source beginning the same way would take this path too, and
    // must then be in ISO-8859-1 itself.
    if (latin1) {
      ASSERT_EQ(doc->LoadBytes(text.data(), text.size(), ok), kOk) << source;
    } else {
      ASSERT_EQ(doc->LoadUtf8(text.data(), text.size(), ok), kOk) << source;
    }
    // The load reports a status and, apart from it, whether the text was accepted; both are
    // required, or the comparison would run on a document that was not loaded.
    ASSERT_TRUE(ok) << source;
    // The documents meant to be refused go through the same call: both serializers must then
    // return the same status and the same failure text.
    ExpectSameBytes(*doc, false, source);
  }
}

// Text and attribute values longer than the writer's pieces and than the
// room it makes at a time, escapes and multi-byte characters on every
// boundary among them; attribute characters as references too. An
// attribute is written at once when its value fits one piece (the first
// length), else piece by piece.
TEST(NativeSerialize, WritesLongValuesAsTheLibxml2Engine) {
  // The units are 7, 10 and 1 bytes long. The first two do not divide a power of two, so their
  // escapes and multi-byte characters fall at shifting offsets as the value repeats; the third
  // needs no escaping at all.
  const std::string units[] = {"a&b<c>\r", "\xF0\x9F\x98\x80\"\t\n\xC3\xA9&", "x"};
  // The second length is 96 times 1024, or 98304 bytes.
  for (const size_t length : {size_t{4000}, size_t{96} << 10}) {
    for (const std::string& unit : units) {
      // Whole units are appended until the length is reached, so no character is cut and the value
      // may run over: the 7-byte unit stops at 4004 bytes for a length of 4000.
      std::string value;
      while (value.size() < length) value += unit;
      // Carriage return, tab and newline go in as references because an XML parser would otherwise
      // normalize them, turning a bare carriage return into a newline and a tab inside an
      // attribute into a space. Going byte by byte is enough: the bytes of a multi-byte UTF-8
      // character are all 0x80 or above and match none of these cases.
      std::string escaped;
      for (const char c : value) {
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                   : c == '\r' ? "&#13;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : std::string(1, c);
      }
      // One value stands as an attribute, as text and as two attributes of a child, so text and
      // attribute escaping are both exercised, and one long attribute directly follows another.
      const std::string source = "<r a=\"" + escaped + "\">" + escaped + "<e b=\"" + escaped +
                                 "\" c=\"" + escaped + "\"/></r>";
      Ref<Document> doc;
      ASSERT_EQ(Document::Create(doc), kOk);
      bool ok = false;
      ASSERT_EQ(doc->LoadUtf8(source.data(), source.size(), ok), kOk);
      ASSERT_TRUE(ok) << unit;
      ExpectSameBytes(*doc, false, unit);
    }
    // A built document: its attribute characters become references.
    std::u16string value;
    while (value.size() < length) value += u"\U0001F600\"\t\u00e9&";
    Ref<Document> doc;
    ASSERT_EQ(Document::Create(doc), kOk);
    Ref<Node> docNode, root, appended;
    ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
    ASSERT_EQ(doc->CreateElement(u"r", root), kOk);
    ASSERT_EQ(docNode->AppendChild(root.get(), appended), kOk);
    // Each repetition adds 6 UTF-16 code units, the emoji taking two, so the value has 4002 units
    // for the first length and exactly 98304 for the second.
    ASSERT_EQ(root->SetAttribute(u"a", value.c_str()), kOk);
    ExpectSameBytes(*doc, true, "references");
  }
}

// A document made empty and built by edits: it records no encoding (its
// attribute values' non-ASCII characters become references), and an element
// made in no namespace under a default one gets xmlns="".
TEST(NativeSerialize, WritesABuiltDocumentAsTheLibxml2Engine) {
  // The second declaration names an encoding that has é but neither the euro sign nor the emoji
  // used below.
  const char16_t* const declarations[] = {u"version=\"1.0\"", u"version=\"1.0\" encoding=\"ISO-8859-1\""};
  for (const char16_t* declaration : declarations) {
    Ref<Document> doc;
    ASSERT_EQ(Document::Create(doc), kOk);
    Ref<Node> docNode, pi, root, child, grandchild, appended;
    ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
    ASSERT_EQ(doc->CreateProcessingInstruction(u"xml", declaration, pi), kOk);
    // XML allows the declaration only at the very start of a document, so it is appended before
    // the root.
    ASSERT_EQ(docNode->AppendChild(pi.get(), appended), kOk);
    ASSERT_EQ(doc->CreateNode(kElementNode, u"r", u"urn:d", root), kOk);
    ASSERT_EQ(docNode->AppendChild(root.get(), appended), kOk);
    ASSERT_EQ(doc->CreateElement(u"plain", child), kOk);
    ASSERT_EQ(root->AppendChild(child.get(), appended), kOk);
    // The innermost element is in urn:d again, below one in no namespace, so the default namespace
    // has to change twice on the way down.
    ASSERT_EQ(doc->CreateNode(kElementNode, u"inner", u"urn:d", grandchild), kOk);
    ASSERT_EQ(child->AppendChild(grandchild.get(), appended), kOk);
    // One value mixes a character ISO-8859-1 has, two it lacks, and two that need escaping in
    // markup.
    ASSERT_EQ(child->SetAttribute(u"a", u"\u00e9\u20ac\U0001F600<\t"), kOk);
    // The text repeats é and the euro sign without the attribute, since text and attribute values
    // follow different rules for non-ASCII characters.
    ASSERT_EQ(grandchild->PutText(u"\u00e9\u20ac"), kOk);
    ExpectSameBytes(*doc, true, platform::Utf16ToUtf8(declaration));
  }
}

// XHTML 1.0 documents: libxml2's XHTML rules, the document type given as
// WriteDocumentType gives it.
TEST(NativeSerialize, WritesXhtmlAsTheLibxml2Engine) {
  // The same string goes into the source for libxml2 to parse and into documentType for the native
  // side, so the two serializers start from one document type.
  const std::string doctype =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";
  // The bodies set contrasting forms side by side: an empty br and an empty p, a name with and
  // without an id, a br in another namespace, and heads with and without a content-type meta.
  const char* const bodies[] = {
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><br/><p/>"
      "<p name=\"n\" lang=\"en\">x</p><input checked=\"\" disabled=\"no\"/><x:br xmlns:x=\"urn:x\"/>"
      "<div xml:lang=\"fr\"><![CDATA[c]]><hr/></div></body></html>",
      "<html><head/><body><img name=\"i\" id=\"j\"/></body></html>",
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"content-type\" content=\"x\"/></head></html>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><html><head><title>\xC3\xA9</title></head></html>",
  };
  for (const char* body : bodies) {
    std::string source(body);
    // The document type must follow an XML declaration and precede the root. The last body has its
    // root at offset 43, after the declaration; the others have it at 0. The search runs before
    // the insertion, on the body alone.
    const size_t at = source.find("<html");
    source.insert(at, doctype);
    Ref<Document> doc;
    ASSERT_EQ(Document::Create(doc), kOk);
    bool ok = false;
    ASSERT_EQ(doc->LoadUtf8(source.data(), source.size(), ok), kOk) << source;
    ASSERT_TRUE(ok) << source;
    DocumentTypeText documentType;
    documentType.utf8 = doctype;
    SerializeSource choices;
    // Only the address is stored, so documentType has to live until the comparison below has
    // finished.
    choices.documentType = &documentType;
    // libxml2 recognizes XHTML from the document type's identifiers; the native serializer is
    // told.
    choices.xhtml = true;
    ExpectSameBytes(*doc, choices, source);
  }
}

// The document type's names, identifiers, comments and processing
// instructions must fit the encoding; its entity values may hold references.
TEST(NativeSerialize, RefusesADocumentTypeAsTheLibxml2Engine) {
  // Each row puts the euro sign, which ISO-8859-1 lacks, in a different part of the document type.
  // An empty systemId means the document type has none.
  const struct {
    const char* internalSubset;
    const char* name;
    const char* systemId;
    std::vector<std::string> children;  // as libxml2 writes them
  } cases[] = {
      {"", "\xE2\x82\xAC", "", {}},
      {"", "a", "s\xE2\x82\xAC.dtd", {}},
      {"<!ENTITY \xE2\x82\xAC \"v\">", "a", "", {"<!ENTITY \xE2\x82\xAC \"v\">"}},
      {"<!ENTITY e SYSTEM \"\xE2\x82\xAC\">", "a", "", {"<!ENTITY e SYSTEM \"\xE2\x82\xAC\">"}},
      {"<!ENTITY % e \"x\"><!ENTITY f PUBLIC \"p\" \"\xE2\x82\xAC\">", "a", "",
       {"<!ENTITY % e \"x\">", "<!ENTITY f PUBLIC \"p\" \"\xE2\x82\xAC\">"}},
      {"<!ENTITY e \"\xE2\x82\xAC\">", "a", "", {"<!ENTITY e \"\xE2\x82\xAC\">"}},
      {"<!--\xE2\x82\xAC-->", "a", "", {"<!--\xE2\x82\xAC-->"}},
      {"<?p \xE2\x82\xAC?>", "a", "", {"<?p \xE2\x82\xAC?>"}},
      {"<!ELEMENT \xE2\x82\xAC ANY>", "a", "", {"<!ELEMENT \xE2\x82\xAC ANY>"}},
      {"<!ATTLIST \xE2\x82\xAC b CDATA #IMPLIED>", "a", "", {"<!ATTLIST \xE2\x82\xAC b CDATA #IMPLIED>"}},
  };
  for (const auto& c : cases) {
    // The second row, for example, becomes a DOCTYPE named a with a SYSTEM identifier holding the
    // euro sign, followed by an empty root a.
    std::string source = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE ") + c.name;
    if (*c.systemId != 0) source += std::string(" SYSTEM \"") + c.systemId + "\"";
    if (*c.internalSubset != 0) source += std::string(" [") + c.internalSubset + "]";
    // The root is a even where the document type has another name; that breaks validity, not
    // well-formedness, so the document still loads.
    source += "><a/>";
    Ref<Document> doc;
    ASSERT_EQ(Document::Create(doc), kOk);
    bool ok = false;
    ASSERT_EQ(doc->LoadUtf8(source.data(), source.size(), ok), kOk) << source;
    ASSERT_TRUE(ok) << source;
    // Describes by hand what the source declares, because the native side takes the document type
    // as text and not from the mirrored tree. A new row must keep its internalSubset and its
    // children in step.
    DocumentType dtd;
    dtd.name = c.name;
    dtd.systemId = c.systemId;
    // The flag is separate from the string, so an absent identifier is told apart from an empty
    // one.
    dtd.hasSystemId = *c.systemId != 0;
    dtd.children = c.children;
    DocumentTypeText documentType;
    DescribeDocumentType(dtd, documentType);
    SerializeSource choices;
    choices.documentType = &documentType;
    const MirrorTree tree(*doc);
    const Written expected = ByLibxml2(*doc, SaveOptions{});
    const Written actual = ByNative(tree.document(), choices, SaveOptions{});
    EXPECT_EQ(actual.status, expected.status) << source;
    // The text is compared only when libxml2 finds a character it cannot encode, and is then the
    // failure message. For any other outcome, such as an entity value written with a reference,
    // the row asks for equal statuses alone.
    if (expected.status == kUnencodable) {
      EXPECT_EQ(actual.bytes, expected.bytes) << source;
    }
  }
}

}  // namespace
}  // namespace tvx::engine::native::test
