// The native parser against the libxml2 engine: the same verdict, error
// code, message, line and column for malformed input, and the same tree
// (names, namespaces, values, node kinds) for well-formed input. Both
// engines are in this program; the libxml2 one is the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/parse_errors.h"
#include "tests/native/document_type_probe.h"

namespace tvx::engine {
namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void Dump(Node* node, std::string& out, int depth) {
  std::u16string name, value;
  int32_t type = 0;
  bool isNull = false;
  node->GetNodeType(type);
  node->GetNodeName(name);
  node->GetNodeValue(value, isNull);
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(type) + " " + Narrow(name);
  if (!isNull) out += " [" + Narrow(value) + "]";
  out += "\n";
  Ref<NamedNodeMap> attributes;
  if (node->GetAttributes(attributes) == kOk && attributes) {
    int64_t n = 0;
    attributes->GetLength(n);
    for (int64_t i = 0; i < n; ++i) {
      Ref<Node> a;
      attributes->GetItem(i, a);
      std::u16string an, av;
      bool nullValue = false;
      a->GetNodeName(an);
      a->GetNodeValue(av, nullValue);
      out += std::string(static_cast<size_t>(depth) * 2 + 1, ' ') + "@" + Narrow(an) + "=" + Narrow(av) + "\n";
    }
  }
  Ref<Node> child;
  for (node->GetFirstChild(child); child;) {
    Dump(child.get(), out, depth + 1);
    Ref<Node> next;
    child->GetNextSibling(next);
    child = next;
  }
}

struct Result {
  bool ok = false;
  ParseError error;
  std::string tree;
};

// How a test hands its text to a document.
enum class Entry { kUtf8, kBytes };

Result LoadWith(Ref<Document>& doc, const std::string& text, Entry entry = Entry::kUtf8) {
  Result r;
  // The text alone in a heap block of its exact size: the parse reads the
  // caller's bytes in place, and a read past their end is one past the block.
  const std::unique_ptr<char[]> block(new char[text.size()]);
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  EXPECT_FALSE(Failed(entry == Entry::kUtf8 ? doc->LoadUtf8(block.get(), text.size(), r.ok)
                                            : doc->LoadBytes(block.get(), text.size(), r.ok)));
  if (r.ok) {
    Ref<Node> root;
    doc->GetDocumentNode(root);
    Dump(root.get(), r.tree, 0);
  } else {
    r.error = doc->GetParseError();
  }
  return r;
}

// Differences between the engines for one input, empty when none.
std::string Compare(const std::string& text, bool positions = true, Entry entry = Entry::kUtf8) {
  Ref<Document> reference, native;
  EXPECT_EQ(Document::Create(reference), kOk);
  EXPECT_EQ(native::CreateDocument(native), kOk);
  if (!reference || !native) return "no document";
  const Result a = LoadWith(reference, text, entry);
  const Result b = LoadWith(native, text, entry);
  std::ostringstream diff;
  if (a.ok != b.ok) {
    diff << "verdict libxml2 " << a.ok << " native " << b.ok << "\n";
    diff << " libxml2: " << Narrow(a.error.reason) << "\n native: " << Narrow(b.error.reason) << "\n";
    return diff.str();
  }
  if (a.ok) {
    if (a.tree != b.tree) diff << "tree libxml2:\n" << a.tree << "native:\n" << b.tree;
    return diff.str();
  }
  if (a.error.errorCode != b.error.errorCode) {
    diff << "code " << (a.error.errorCode - static_cast<int32_t>(kParseErrorBase)) << " vs "
         << (b.error.errorCode - static_cast<int32_t>(kParseErrorBase)) << "\n";
  }
  const int32_t number = b.error.errorCode - static_cast<int32_t>(kParseErrorBase);
  if (a.error.reason != b.error.reason && !native::HasOwnWording(number)) {
    diff << "reason [" << Narrow(a.error.reason) << "] vs [" << Narrow(b.error.reason) << "]\n";
  }
  if (positions && (a.error.line != b.error.line || a.error.column != b.error.column)) {
    diff << "position " << a.error.line << ":" << a.error.column << " vs " << b.error.line << ":"
         << b.error.column << "\n";
  }
  if (a.error.kind != b.error.kind) diff << "kind differs\n";
  if (positions && a.error.offset != b.error.offset) {
    diff << "offset " << a.error.offset << " vs " << b.error.offset << "\n";
  }
  return diff.str();
}

TEST(NativeParser, BuildsTheSameTree) {
  const char* const cases[] = {
      "<a/>",
      "<?xml version=\"1.0\"?>\n<a>x</a>",
      "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>",
      "<!--c--><?pi data?><a><!--in--><?p?></a><!--after-->",
      "<a>\n  <b>t</b>\n  <c/>\n</a>",
      "<a xml:space='preserve'>\n  <b> </b><c xml:space='default'> </c></a>",
      "<a>x&amp;y&lt;&gt;&quot;&apos;&#65;&#x42;&#xE9;&#x1F600;z</a>",
      "<a>&#32;</a>",
      "<a>l1\r\nl2\rl3</a>",
      "<a b='1' c=\"2\" d='x&#9;y\n z&amp;'/>",
      "<a b=' \r\n x '/>",
      "<a b='x\ty' c='p\nq\tr' d='\t'/>",
      "<a b='x\tq' c='ab\ncd\tef'/>",
      "<a><![CDATA[<x>]]><![CDATA[y]]>t<![CDATA[]]></a>",
      "<p:a xmlns:p='urn:p' xmlns='urn:d' p:x='1' y='2'><b/><p:c xmlns:p='urn:q'/></p:a>",
      "<a xmlns='urn:d'><b xmlns=''/></a>",
      "<a xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='en'/>",
      "<a>\xC3\xA9\xE2\x82\xAC</a>",
      "<a>]]</a>",
      "<a>x<!--c-->y<?p d?>z</a>",
      "<a>  </a>",
      "<a> <b/> </a>",
  };
  for (const char* text : cases) EXPECT_EQ(Compare(text), "") << text;
}

// The one message this parser words itself: libxml2's code and position,
// its own text.
TEST(NativeParser, NamesAnAttributeWithoutAValue) {
  Ref<Document> doc;
  ASSERT_EQ(native::CreateDocument(doc), kOk);
  const Result r = LoadWith(doc, "<a b/>");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Narrow(r.error.reason), "A value is required for attribute b");
  EXPECT_EQ(static_cast<uint32_t>(r.error.errorCode), kParseErrorBase + 41);
}

TEST(NativeParser, RefusesWithTheSameError) {
  const std::string cases[] = {
      "",
      " ",
      "x",
      "<",
      "<a>",
      "<a></b>",
      "<a><b></a>",
      "<a></a >x",
      "<a/><b/>",
      "<a b/>",
      "<a b=1/>",
      "<a b='1'c='2'/>",
      "<a b='1' b='2'/>",
      "<a b='<'/>",
      "<a b='x",
      "<a>&unknown;</a>",
      "<a>&amp</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#x110000;</a>",
      "<a>&#12a;</a>",
      "<a>&#xZ;</a>",
      "<a>&;</a>",
      "<a>]]></a>",
      "<a>x]]></a>",
      "<a>x\r\ny]]></a>",
      "<a>x\ry]]></a>",
      "<a>\xC3\xA9]]></a>",
      "<a>x&amp;y]]></a>",
      "<a><!x></a>",
      "<a>\x01</a>",
      std::string("<a>x\0y</a>", 9),
      std::string("<a b='\0'/>", 10),
      std::string("<a><![CDATA[\0]]></a>", 20),
      std::string("<a><!--\0--></a>", 15),
      std::string("\0<a/>", 5),
      std::string("<a/>\0x", 6),
      "<a><?pi a\fb?></a>",
      "<a b='x\x01'/>",
      "<a \x01/>",
      "<a\xC3\x97/>",
      "<\xC3\x97/>",
      "<a>\xED\xA0\x80</a>",
      "<a>\xF7\x80\x80\x80</a>",
      "<a>\xC0\xAF</a>",
      "<a\x85" "b/>",
      "<a b\x85" "='1'/>",
      "<a></a\x85>",
      "<a>&e\x85" ";</a>",
      "<a><?p\x85?></a>",
      "<p:\x85/>",
      "<p:\x85/> ",
      "<\x85/>",
      "<a \x85=\"1\"/>",
      "<a>x\xE0",
      "<a>x\xE0\x80",
      "<a b='x\xE0",
      "<a><!--x\xE0",
      "<a><?p x\xE0",
      "<a><![CDATA[x\xE0",
      std::string("<a>\0", 4),
      std::string("<a\0", 3),
      std::string("<\0", 2),
      std::string("<a>x</a>\0", 9),
      "<a><!--\xC3\xA9" "abc",
      "<a><!--\xC3\xA9" "a",
      "<a><!--x\ry -- z",
      "<a><!--x\ry--",
      "<!--<\r\r\r--",
      "<a><!-- \r\n<!-- x --></a>",
      "<a \xEF\xBF\xBF=''/>",
      "<a \xF7\x80\x80\x80=''/>",
      "<\xED\xA0\x80 />",
      "<a><![CDATA[x\xC2\x96\xC2\x97",
      "<a></a\x85 >",
      "<a>&#xFFFF;</a>",
      "<a><![CDATA[x\r\ny",
      "<a>\xC3</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a><!-- x -- y --></a>",
      "<a><!----></a>",
      "<a><!-- x",
      "<a><?xml x?></a>",
      "<a><?XmL x?></a>",
      "<a><?a:b x?></a>",
      "<a><?p",
      "<a><?px?></a>",
      "<a><![CDATA[x</a>",
      "<a><![CDATA[",
      "<a><![CDATA[x",
      // A control character ends a CDATA section unfinished.
      "<a><![CDATA[\x01",
      "<a><![CDATA[x\x01]]></a>",
      "<a><![CDATA[xy\x01",
      "<a><![CDATA[x\r\nyz\r\n\xC3\xA9w\x1F]]></a>",
      "<p:a/>",
      "<a p:b='1'/>",
      "<a xmlns:p='u' xmlns:q='u' p:b='1' q:b='2'/>",
      "<a xmlns:p=''/>",
      "<a xmlns='http://www.w3.org/XML/1998/namespace'/>",
      "<a xmlns:xml='urn:x'/>",
      "<a xmlns:xmlns='urn:x'/>",
      "<a xmlns:p='http://www.w3.org/2000/xmlns/'/>",
      "<a xmlns:p='a b'/>",
      "<a xmlns='u' xmlns='v'/>",
      "<a:b:c/>",
      "<a xmlns:p='u'><p:b></p:1></p:b></a>",
      "<a xmlns:p='u'><p:b></p:></p:b></a>",
      "<a xmlns:p='u'><p:b></p:c:d></p:b></a>",
      "<a xmlns:p='u'><p:b></:c></p:b></a>",
      "<a xmlns:p='u'><p:b></q:c></a>",
      "<a: />",
      "<:a/>",
      "<?xml version='2.0'?><a/>",
      "<?xml version=\"42.88\"?><a/>",
      "<?xml version='1'?><a/>",
      "<?xml version=''?><a/>",
      "<?xml version='1.0?><a/>",
      "<a b='&c;'/>",
      "<?xml version='1.0' encoding=''?><a/>",
      "<?xml version='1.0' standalone='maybe'?><a/>",
      "<?xml version='1.0'?><?xml version='1.0'?><a/>",
      "<?xml version='1.0'standalone='yes'?><a/>",
      "<?xml encoding='UTF-8'?><a/>",
      "<?xml version='1.0' ><a/>",
      "<a></a><!-- x",
      "<a>\n<b>\n</c></a>",
  };
  for (const std::string& text : cases) EXPECT_EQ(Compare(text), "") << text;
}

// Entities, attribute types and namespace defaults of the document type.
TEST(NativeParser, AppliesTheDocumentType) {
  if (!NativeReadsDocumentTypes()) GTEST_SKIP() << "the document type parser is not built yet";
  const char* const cases[] = {
      "<!DOCTYPE a [<!ENTITY e 'v<b>i</b>w'>]><a>x&e;y</a>",
      "<!DOCTYPE a [<!ENTITY e 'text'>]><a t='&e;'>&e;&e;</a>",
      "<!DOCTYPE a SYSTEM 'x.dtd'><a>&ext;</a>",
      "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t='  x   y '/>",
      "<!DOCTYPE a [<!ATTLIST a xmlns CDATA 'urn:d'>]><a><b/></a>",
      "<!DOCTYPE a [<!ENTITY e '<b>'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a b='&f;'/>",
      "<a/><!DOCTYPE a>",
  };
  for (const char* text : cases) EXPECT_EQ(Compare(text), "") << text;
}

// Where the root's end tag ends, as a SAX locator tells it there.
TEST(NativeParser, TellsWhereTheRootEnds) {
  const char* const cases[] = {
      "<a/>",
      "<cmd>\r\n  <x/>\r\n</cmd>\r\n",
      "<?xml version='1.0'?>\n<r>\xC3\xA9\xE2\x82\xAC</r ><!--after-->",
      "<p:a xmlns:p='u'>\n\n<p:b/></p:a>",
  };
  for (const char* text : cases) {
    Ref<Document> reference, native;
    Document::Create(reference);
    native::CreateDocument(native);
    bool ok = false;
    reference->LoadUtf8(text, std::strlen(text), ok);
    ASSERT_TRUE(ok) << text;
    native->LoadUtf8(text, std::strlen(text), ok);
    ASSERT_TRUE(ok) << text;
    int32_t line = 0, column = 0, nativeLine = 0, nativeColumn = 0;
    EXPECT_TRUE(reference->RootEndPosition(line, column));
    EXPECT_TRUE(native->RootEndPosition(nativeLine, nativeColumn));
    EXPECT_EQ(nativeLine, line) << text;
    EXPECT_EQ(nativeColumn, column) << text;
  }
}

// Many attributes on one tag: the duplicate found is the one libxml2 finds.
TEST(NativeParser, FindsDuplicatesAmongManyAttributes) {
  std::string many = "<a xmlns:p='urn:x' xmlns:q='urn:x'";
  for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i) + "='v'";
  const std::string cases[] = {
      many + "/>",
      many + " a3='w'/>",
      many + " p:a3='w' q:a3='v'/>",
      many + " p:a3='w' a3='v'/>",
  };
  for (const std::string& text : cases) EXPECT_EQ(Compare(text), "") << text;
}

// Start tags at the edges of the form the parser reads in one pass (ASCII
// names, attributes without a prefix, values that need no change): each
// reads as libxml2 reads it, whichever way the parser takes.
TEST(NativeParser, ReadsTagsAtTheEdgesOfTheCommonForm) {
  const std::string cases[] = {
      "<a b='1' c=\"2\" d = '3'\t\r\ne='4'/>",
      "<a b=\"it's\" c='say \"x\"'/>",
      "<a b='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'>t</a>",
      "<a b='x\xC3'/>",
      "<a b='x\xED\xA0\x80'/>",
      "<a b='x\xEF\xBF\xBE'/>",
      "<a b='x&amp;y' c='&#65;'/>",
      "<a b='1' c='2' b='3'/>",
      "<a b='1' xmlns='urn:d'/>",
      "<p:a xmlns:p='urn:p' b='1'><p:c d='2'/></p:a>",
      "<a xmlns:p='u' xmlns:q='u'><b p:x='1' q:x='2'/></a>",
      "<a xmlns:p='u' xmlns:q='v'><b p:x='1' q:x='2' x='3'/></a>",
      "<a xmlns:p='u'><b p:x='1' p:x='2'/></a>",
      "<a xmlns:p='u'><b p:x='1' q:y='3'/></a>",
      "<a xmlns:p='u'><b p:='1'/></a>",
      "<a xmlns:p='u'><b xml:space='preserve' p:x='1'> <c/> </b><d> </d></a>",
      "<a xmlns:p='u'><p:b p:x='1'/><p:c xmlns:p='v' p:x='2'><p:d p:y='3'/></p:c><p:e/></a>",
      "<a xmlns='urn:d'><b c='1'/><b xmlns='' c='2'><d/></b><e/></a>",
      "<a xml:lang='en' b='1'/>",
      "<xml:a b='1'/>",
      "<p:a b='1'/>",
      "<ab\xC3\xA9 c='1'/>",
      "<a b\xC3\xA9='1'/>",
      "<a.b-c_d e.f-g_h='1'/>",
      "<a b='1'/ >",
      "<a b='1'",
      "<a b='1",
      "<a b=",
      "<a b",
      "<abc",
      "<a!b/>",
      "<a b='1'!/>",
      "<a b='1'>x</a\t>",
      "<abc></ab>",
      "<ab></abc>",
      "<a></a",
      "<a>&lt;&gt;&amp;&quot;&apos;&ltx;</a>",
      "<a>&am;</a>",
      "<a>&a",
      "<a>&amp",
  };
  for (const std::string& text : cases) EXPECT_EQ(Compare(text), "") << text;
  std::string many = "<a";
  for (int i = 0; i < 40; ++i) many += " a" + std::to_string(i) + "='v'";
  for (const char* last : {"/>", " a35='w'/>", " a3='w'/>"}) EXPECT_EQ(Compare(many + last), "") << last;
}

// Names are scanned byte by byte and then in blocks of sixteen bytes: a
// name ends where it ends whatever its length, at a delimiter, a colon or
// a character past ASCII.
TEST(NativeParser, ReadsNamesOfEveryLength) {
  const std::string pattern = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._";
  const std::string text(40, 't');  // so that a block scan reaches past the name
  for (size_t n = 1; n <= 40; ++n) {
    const std::string name = pattern.substr(0, n);
    const std::string cases[] = {
        "<" + name + ">" + text + "</" + name + ">",
        "<" + name + " " + name + "='1'>" + text + "</" + name + ">",
        "<p:" + name + " xmlns:p='u' p:" + name + "='1'>" + text + "</p:" + name + ">",
        "<" + name + ":x>" + text + "</" + name + ":x>",
        "<" + name + "\xC3\xA9 a='1'>" + text + "</" + name + "\xC3\xA9>",
        "<a " + name + "\x01='1'>" + text + "</a>",
    };
    for (const std::string& text : cases) EXPECT_EQ(Compare(text), "") << text;
  }
}

// Names are looked up by their length and first eight bytes: names that
// share those, and more names than the lookup holds, keep apart.
TEST(NativeParser, KeepsManyNamesApart) {
  std::string text = "<root>";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      text += "<n" + n + " abcdefgh" + n + "='1' a" + n + "='2'/>";
      text += "<abcdefgh" + n + " abcdefgh" + n + "x='3'/>";
    }
  }
  text += "<abcdefgh/><abcdefghi/><abcdefghij/><abcdefghijklmnopq/><abcdefghijklmnopr/></root>";
  EXPECT_EQ(Compare(text), "");
}

// Text and values are scanned in blocks of sixteen bytes: a character past
// ASCII, allowed or not, is checked wherever it falls in a block.
TEST(NativeParser, ChecksCharactersAtEveryPlaceInABlock) {
  const char* const sequences[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3", "\xE2\x82",
                                   "\xED\xA0\x80", "\xEF\xBF\xBF", "\x01", "\xC0\xAF", "]]>"};
  for (const char* sequence : sequences) {
    for (size_t before = 0; before < 20; ++before) {
      const std::string run = std::string(before, 'x') + sequence + "yz\xC3\xA9" + std::string(20, 'w');
      EXPECT_EQ(Compare("<a>" + run + "</a>"), "") << before << " " << sequence;
      EXPECT_EQ(Compare("<a b='" + run + "'/>"), "") << before << " " << sequence;
    }
  }
}

// The parse reads nothing past the end of the text (ASan finds a read past
// the exact block LoadWith gives it): every prefix of documents that hold
// each construct, so that the text ends inside a name, a value, text, a
// comment, CDATA, a reference, an end tag and after the root, reads as
// libxml2 reads it, through both loads of bytes. The long runs take the
// block scans up to the end.
TEST(NativeParser, ReadsNothingPastTheEndOfTheText) {
  const std::string documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='no'?>\r\n"
      "<!DOCTYPE r [<!ENTITY e \"ent &#65; <i>x</i>\"><!ATTLIST r t NMTOKENS #IMPLIED>]>\n"
      "<r a=\"v&amp;w\" b='x&e;y' t=' p  q '>t&e;&#x41;&#66;&lt;<!-- c -->\n<?pi data?><![CDATA[c]]d]]>"
      "<p:q xmlns:p=\"urn:p\" p:z=\"1\">\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</p:q>\r\n<s/></r>\n<!--after--> ",
      "<longelementname attributename=\"a value of more than sixteen bytes\" other='\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'>"
      "text of more than sixteen bytes \xC3\xA9 and more<!--a comment of more than sixteen bytes-->"
      "<![CDATA[a section of more than sixteen bytes]]><?target data of more than sixteen bytes?>"
      "</longelementname>",
  };
  for (const std::string& document : documents) {
    for (size_t n = 0; n <= document.size(); ++n) {
      const std::string text = document.substr(0, n);
      EXPECT_EQ(Compare(text), "") << text;
      EXPECT_EQ(Compare(text, true, Entry::kBytes), "") << text;
    }
  }
}

TEST(NativeParser, RefusesElementsBelowTheDepthLimit) {
  std::string deep;
  for (int i = 0; i < kMaxElementDepth + 1; ++i) deep += "<a>";
  EXPECT_EQ(Compare(deep), "");
  std::string fits;
  for (int i = 0; i < kMaxElementDepth; ++i) fits += "<a>";
  for (int i = 0; i < kMaxElementDepth; ++i) fits += "</a>";
  EXPECT_EQ(Compare(fits), "");
}

// libxml2's bounds on one text, comment, processing instruction, CDATA
// section and attribute value (10,000,000 bytes without XML_PARSE_HUGE).
TEST(NativeParser, RefusesWhatPassesLibxml2sSizeLimits) {
  const std::string big(10000001, 'x');
  const std::string cases[] = {
      "<a>" + big + "</a>",
      "<a><!--" + big + "--></a>",
      "<a><?p " + big + "?></a>",
      "<a><![CDATA[" + big + "]]></a>",
      "<a b='" + big + "'/>",
      "<a>" + std::string(9999999, 'x') + "</a>",
      "<" + std::string(50001, 'n') + "/>",
      "<" + std::string(50000, 'n') + "/>",
      "<a " + std::string(50001, 'n') + "='v'/>",
      "<p:" + std::string(50001, 'n') + " xmlns:p='u'/>",
      "<a></" + std::string(50001, 'n') + ">",
      "<a><?" + std::string(50001, 'n') + "?></a>",
      "<a>&" + std::string(50001, 'n') + ";</a>",
  };
  for (const std::string& text : cases) EXPECT_EQ(Compare(text, false), "") << text.substr(0, 12);
}

// The W3C XML conformance suite when TVX_W3C_DIR names its xmlconf folder
// (a local check: CI has no copy). Counts and lists the differences.
TEST(NativeParser, W3cSuiteWhenPresent) {
  const char* dir = std::getenv("TVX_W3C_DIR");
  if (dir == nullptr) GTEST_SKIP() << "TVX_W3C_DIR not set";
  size_t files = 0, verdicts = 0, codes = 0, others = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++files;
    const std::string d = Compare(text);
    if (d.empty()) continue;
    if (d.rfind("verdict", 0) == 0) {
      ++verdicts;
    } else if (d.rfind("code", 0) == 0) {
      ++codes;
    } else {
      ++others;
    }
    if (std::getenv("TVX_W3C_VERBOSE") != nullptr) std::printf("%s\n%s\n", entry.path().c_str(), d.c_str());
  }
  std::printf("files %zu, verdict differences %zu, code differences %zu, other differences %zu\n", files,
              verdicts, codes, others);
}

// The same over mutated copies of the suite's files (bytes replaced,
// deleted, doubled; the text cut short), when TVX_W3C_MUTATIONS also gives
// how many of each file: a local check of verdicts and codes.
TEST(NativeParser, MutatedW3cSuiteWhenPresent) {
  const char* dir = std::getenv("TVX_W3C_DIR");
  const char* count = std::getenv("TVX_W3C_MUTATIONS");
  if (dir == nullptr || count == nullptr) GTEST_SKIP() << "TVX_W3C_DIR or TVX_W3C_MUTATIONS not set";
  const int perFile = std::atoi(count);
  uint64_t seed = 0x9E3779B97F4A7C15u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  static const char kBytes[] = "<>&;'\"=/![]?-#x:\r\n \t\xC3\xA9\x80\xFF";
  size_t inputs = 0, differences = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (original.empty() || original.size() > 20000) continue;
    for (int m = 0; m < perFile; ++m) {
      std::string text = original;
      const size_t at = next() % text.size();
      switch (next() % 4) {
        case 0: text[at] = kBytes[next() % (sizeof kBytes - 1)]; break;
        case 1: text.erase(at, 1 + next() % 3); break;
        case 2: text.insert(at, text.substr(at, 1 + next() % 8)); break;
        default: text.resize(at); break;
      }
      ++inputs;
      const std::string d = Compare(text, false);
      if (d.empty() || d.rfind("tree", 0) == 0) continue;
      ++differences;
      if (std::getenv("TVX_W3C_VERBOSE") != nullptr) {
        std::printf("%s #%d\n%s\n", entry.path().c_str(), m, d.substr(0, 400).c_str());
      }
    }
  }
  std::printf("mutated inputs %zu, verdict or code differences %zu\n", inputs, differences);
}

}  // namespace
}  // namespace tvx::engine
