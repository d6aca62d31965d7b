// Documents loaded by the native engine are written with the bytes the
// libxml2 engine writes for the same input.
#include <gtest/gtest.h>

#include <string>

#include "libtarvex/engine/native/native_engine.h"
#include "tests/native/encoded_bytes.h"
#include "tests/native/serialize_compare.h"

namespace tvx::engine::native::test {
namespace {

// Each source is loaded by a libxml2 document and a native one, and the two outcomes are compared
// field by field. LoadAndWrite fills one Result per document: the load's verdict, then the saved
// bytes, then the markup of single nodes. The libxml2 Result is the expected value, so no output
// is spelled out here and a new source needs no more than a line in the table. When a load is
// refused, the written and markup fields stay at their defaults, and the test compares nothing
// beyond the verdict.
struct Result {
  bool ok = false;
  Written written;
  std::string markup;  // SerializeNode of the document node and the attributes of top-level nodes
};

// Both engines take this same path, except for the node serializer, which nativeEngine picks. The
// flag must match the engine that made doc, since that serializer is handed doc's own nodes.
Result LoadAndWrite(Ref<Document> doc, bool nativeEngine, const std::string& bytes, bool utf8,
                    const SaveOptions& options) {
  Result r;
  const Status s = utf8 ? doc->LoadUtf8(bytes.data(), bytes.size(), r.ok) : doc->LoadBytes(bytes.data(), bytes.size(), r.ok);
  // A refused document is an expected outcome, told by r.ok; kFalse therefore passes here, and any
  // status but these two is a test failure.
  EXPECT_TRUE(s == kOk || s == kFalse) << s;
  if (!r.ok) return r;
  r.written = ByLibxml2(*doc, options);
  // The markup of the document node and of each attribute of the root.
  Ref<Node> docNode, root;
  EXPECT_EQ(doc->GetDocumentNode(docNode), kOk);
  auto markup = [&](Node* n) {
    std::string m;
    EXPECT_EQ(nativeEngine ? native::SerializeNode(n, m) : engine::SerializeNode(n, m), kOk);
    // The bar closes each piece, so text that moves from one node's markup to the next still
    // shows: "ab" then "c" gives "ab|c|", while "a" then "bc" gives "a|bc|".
    r.markup += m + "|";
  };
  markup(docNode.get());
  // The walk covers all top-level nodes, not just the root element, because comments and
  // processing instructions can stand before and after it. Those without an attribute map add
  // nothing to the markup.
  for (Status st = docNode->GetFirstChild(root); st == kOk && root;) {
    Ref<NamedNodeMap> attributes;
    if (root->GetAttributes(attributes) == kOk && attributes) {
      int64_t n = 0;
      attributes->GetLength(n);
      for (int64_t i = 0; i < n; ++i) {
        Ref<Node> a;
        attributes->GetItem(i, a);
        markup(a.get());
      }
    }
    // A fresh Ref takes the sibling while root still holds the current node; after the last
    // sibling it is empty and ends the loop.
    Ref<Node> next;
    st = root->GetNextSibling(next);
    root = next;
  }
  return r;
}

TEST(EnginesSerialize, NativeLoadsWriteTheLibxml2EnginesBytes) {
  const std::string sources[] = {
      "<r/>",
      "<?xml version=\"1.0\"?>\n<!--c-->\n<?p d?>\n<r a='x&quot;y'><e></e><t>&lt;&amp;&gt;</t></r>\n<!--z-->",
      "<p:r xmlns:p='urn:x' xmlns='urn:d' p:a='1' b='2'><p:c/><d xmlns=''/></p:r>",
      "<a>\r\n&#13;&#9;\t\"&apos;&gt;]]&gt;</a>",
      "<a b=\"&#13;&#10;&#9;&lt;&gt;&amp;&quot;&apos;' x\ty\" c='\"'/>",
      "<a><?p?><?q ?><?r  d ?><!----><![CDATA[]]><![CDATA[a]]]]><![CDATA[>b]]> <![CDATA[]]]]></a>",
      "<a b=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9</a>",
      "<a b=\"x\xC3\xA9\tq\ny\" c='\tz'/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"\xC3\xA9\"/>",
      "<r>\n  <a><b/>\n<c>t</c><!--x--><?p d?><d><e/></d></a><f>x<g/></f>\n</r>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\xA4\">\xE9</a>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a b=\"&#233;\">&#233;&#x10000;<![CDATA[x]]></a>",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a b=\"&#233;&#8364;\">&#233;&#x2603;</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><![CDATA[\xA4]]><!--x--></a>",
      // Names only ICU knows: what the encoding lacks fails the save in text
      // and attribute values too.
      "<?xml version=\"1.0\" encoding=\"macroman\"?><a b=\"&#233;\">&#233;&#8364;<![CDATA[\xC3\xA9]]></a>",
      "<?xml version=\"1.0\" encoding=\"windows-932\"?><a b=\"&#26085;\">&#26412;</a>",
      "<?xml version=\"1.0\" encoding=\"I-SO8859-1\"?><a b=\"&#8364;\">x</a>",
      "<?xml version=\"1.0\" encoding=\"macroman\"?><a>x&#x10000;</a>",
      "<?xml version=\"1.0\" encoding=\"windows-932\"?><a xmlns:p=\"urn:&#8364;\"/>",
      // Longer than the pieces libxml2's output buffer converts.
      "<?xml version=\"1.0\" encoding=\"windows-932\"?><a>" + Repeated("&#26085;x", 2000) + "</a>",
      "<?xml version=\"1.0\" encoding=\"x-UTF-16LE-BOM\"?><a>" + Repeated("&#26085;x", 2000) + "</a>",
      // EBCDIC and UCS-4, known by their first bytes: the declaration is not
      // kept, the document is written in UTF-8.
      Encoded("IBM037", "<?xml version=\"1.0\" encoding=\"IBM037\"?><a b=\"\xC3\xA9\">x</a>"),
      Encoded("ibm-1140", "<?xml version=\"1.0\" encoding=\"ibm-1140\"?>\n<a>\xE2\x82\xAC</a>"),
      Encoded("IBM037", "<?xml version=\"1.0\"?><a>x</a>"),
      Encoded("IBM037", "<?xml version=\"1.0\"        encoding=\"IBM1140\"?><a b=\"\xC3\xA9\"/>"),
      Encoded("UCS-4", "<?xml version=\"1.0\" encoding=\"UCS-4\"?><a>\xF0\x9F\x98\x80</a>"),
  };
  // Both options off, then one at a time; the two together are not tried.
  const SaveOptions choices[] = {{false, false}, {true, false}, {false, true}};
  for (const std::string& source : sources) {
    // The flag changes the load call, not the bytes. A source in ISO-8859-1 with the bytes E9 A4
    // before a quote is malformed as UTF-8, so the two loads of one source may end differently;
    // what counts is that the engines agree on each.
    for (const bool utf8 : {true, false}) {
      for (const SaveOptions& o : choices) {
        const std::string what = Shown(source) + (utf8 ? " (UTF-8)" : " (bytes)") +
                                 (o.lineFeed ? " lf" : "") + (o.indent ? " indent" : "");
        // New documents for each combination, so nothing from an earlier load or save can reach
        // the next.
        Ref<Document> libxml2, native;
        ASSERT_EQ(Document::Create(libxml2), kOk);
        ASSERT_EQ(CreateDocument(native), kOk);
        const Result expected = LoadAndWrite(libxml2, false, source, utf8, o);
        const Result actual = LoadAndWrite(native, true, source, utf8, o);
        // A differing verdict ends the whole test, since the later fields would have no
        // counterpart; the EXPECT checks below let the remaining combinations run.
        ASSERT_EQ(actual.ok, expected.ok) << what;
        if (!expected.ok) continue;
        EXPECT_EQ(actual.written.status, expected.written.status) << what;
        EXPECT_EQ(Shown(actual.written.bytes), Shown(expected.written.bytes)) << what;
        EXPECT_EQ(actual.markup, expected.markup) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tvx::engine::native::test
