// The native document type against the libxml2 engine: the same bytes
// written for the DOCTYPE and what its entities, defaults and types make of
// the document, and the same error (number, message, line, column) for a
// malformed one. Both engines are in this program; libxml2's is the
// reference. Then the bounds of entity expansion, and the lookups the
// parser makes, on their own.
#include <gtest/gtest.h>

#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"

namespace tvx::engine {
namespace {

// What one load came to, in a form that outlives the document. Only one half is filled: error when
// ok is false, bytes when it is true.
struct Outcome {
  bool ok = false;
  ParseError error;
  std::string bytes;  // the serialization of a loaded document
};

// Loads the text and, if it was accepted, serializes it again. The serialization shows both how
// the DOCTYPE is written and what its entities and defaults did to the content, so one string
// covers both.
Outcome LoadAndWrite(Document& doc, const std::string& text) {
  Outcome r;
  // A malformed document is reported through r.ok, not through a failing status, so only a real
  // failure of the call counts against the engine here.
  EXPECT_FALSE(Failed(doc.LoadBytes(text.data(), text.size(), r.ok)));
  if (!r.ok) {
    r.error = doc.GetParseError();
    return r;
  }
  SerializedText written;
  EXPECT_EQ(doc.Serialize(written), kOk);
  // Copied by size, because written ends with this function while the Outcome goes on to the
  // caller.
  r.bytes.assign(written.data, written.size);
  return r;
}

// Each call makes a new document, so nothing a DOCTYPE declared can carry over into the next case.
// The same goes for ByNative.
Outcome ByLibxml2(const std::string& text) {
  Ref<Document> doc;
  EXPECT_EQ(Document::Create(doc), kOk);
  return LoadAndWrite(*doc, text);
}

Outcome ByNative(const std::string& text) {
  Ref<Document> doc;
  EXPECT_EQ(native::CreateDocument(doc), kOk);
  return LoadAndWrite(*doc, text);
}

// Turns either kind of outcome into one string, so that a single comparison covers everything and
// a failing test prints it readably. The base is subtracted to show the parser's own number, so
// kParseErrorBase + 89 reads "error 89". If one engine loads a text and the other refuses it, the
// strings differ as well.
std::string Described(const Outcome& o) {
  if (o.ok) return o.bytes;
  return "error " + std::to_string(o.error.errorCode - static_cast<int32_t>(kParseErrorBase)) + " at " +
         std::to_string(o.error.line) + ":" + std::to_string(o.error.column) + ": " +
         platform::Utf16ToUtf8(o.error.reason);
}

// Compares the engines with each other and with nothing else: whether a case loads is not asserted
// here, so a case passes whenever both give the same description. It uses EXPECT, so one mismatch
// does not hide the cases after it, and the text of the case is printed with the failure.
void ExpectAsLibxml2(const char* const* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(Described(ByNative(cases[i])), Described(ByLibxml2(cases[i]))) << cases[i];
  }
}

TEST(NativeDocumentType, WrittenAsLibxml2WritesIt) {
  // Long cases run over several adjacent literals, which the compiler joins, so a comma left out
  // between two cases silently makes them one. For the attribute normalization case near the end:
  // &#10; in the declaration of e puts a real line feed into its text, which an attribute value
  // turns into a space, while &#38;#10; leaves the reference &#10; in the text of f, and the line
  // feed it yields at the point of use is kept.
  const char* const cases[] = {
      // Name and external ID; no table made: no internal subset written.
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE a []><a/>",
      "<!DOCTYPE a [<!-- only a comment --><?pi and a PI?>]><a/>",
      "<!DOCTYPE a SYSTEM 'x.dtd'><a/>",
      "<!DOCTYPE a PUBLIC \"-//p//EN\" \"x.dtd\"><a/>",
      "<!DOCTYPE a SYSTEM 'x\"y'><a/>",
      // Where it stands among the top-level nodes.
      "<?xml version='1.0'?><!--before--><!DOCTYPE a [<!ELEMENT a ANY>]><!--after--><a/>",
      // Content models in libxml2's shape.
      "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b (#PCDATA)><!ELEMENT c (#PCDATA|b)*>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b|(c,d)*|e?)+><!ELEMENT b ((c,d),e)><!ELEMENT c (d,(e,f))>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b|(c|d))><!ELEMENT b (c|(d|e)*)><!ELEMENT c (d*|e?)*>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b*|c?)+><!ELEMENT b (c | d* | e)+><!ELEMENT c ((d|e*)|f)+>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b+)?><!ELEMENT b (c)><!ELEMENT c ((d))*><!ELEMENT d (e*)>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a ( #PCDATA )><!ELEMENT b (#PCDATA)*><!ELEMENT c (#PCDATA | b | c )*>]><a/>",
      "<!DOCTYPE p:a [<!ELEMENT p:a (p:b)>]><p:a xmlns:p='u'/>",
      "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT a ANY>]><a/>",
      // Attribute lists: one declaration per attribute, the first holds,
      // defaults normalized for their type.
      "<!DOCTYPE a [<!ATTLIST a x CDATA #IMPLIED y ID #REQUIRED z (m|n|m) 'm' w NOTATION (q) #IMPLIED "
      "v CDATA #FIXED 'f'>]><a y='i'/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA '1'><!ATTLIST a x CDATA '2'>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x NMTOKENS '  a   b  ' y CDATA '  a \t b  ' z ID '1' w NMTOKEN 'a b'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'v'><!ATTLIST a x CDATA '&e;&amp;&#60;&#x26;' y CDATA 'q\"' z CDATA "
      "'&#34;&#39;'>]><a/>",
      "<!DOCTYPE a [<!ATTLIST b x CDATA '1'><!ELEMENT b ANY><!ATTLIST b y CDATA '2'>]><a/>",
      // Entities and notations.
      "<!DOCTYPE a [<!ENTITY e 'text'><!ENTITY % p 'ptext'><!ENTITY x SYSTEM 'x.xml'><!ENTITY y PUBLIC "
      "'pp' 'y.xml'><!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u.bin' NDATA n><!ENTITY % q SYSTEM "
      "'q.ent'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'a&#38;b%c'><!ENTITY f 'x\"y'><!ENTITY g '&#34;'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e '1'><!ENTITY e '2'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY lt '&#38;#60;'><!ENTITY gt '>'><!ENTITY amp '&#38;#38;'><!ENTITY quot '\"'>"
      "<!ENTITY apos '&#39;'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'x' NDATA n><!ENTITY e 'later'><!ENTITY f SYSTEM 'y'><!ENTITY f "
      "'later'>]><a/>",
      "<!DOCTYPE a [<!NOTATION n PUBLIC 'p'>]><a/>",
      "<!DOCTYPE a [<!NOTATION n PUBLIC 'p' 's'><!NOTATION n SYSTEM 't'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'a b'><!ENTITY % f SYSTEM 'a b'><!ENTITY g SYSTEM 'http://x/y?z=1'>]>"
      "<a/>",
      // Comments and processing instructions.
      "<!DOCTYPE a [<!-- c --><!ELEMENT a ANY><?p  d  ?><?q?><?r ?><?xml-stylesheet x?>]><a/>",
      "<!DOCTYPE a [\r\n<!ENTITY e \"a\r\nb\rc\">\r\n<!-- x\r\ny -->\r\n]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e '\xC3\xA9\xE2\x82\xAC'><!ELEMENT a ANY><!--\xC3\xA9--><?p \xC3\xA9?>]><a>&e;</a>",
      // Parameter entities: a reference written back in place of what its
      // text declared, which is processed.
      "<!DOCTYPE a [<!ENTITY % p '<!ELEMENT a ANY>'> %p; ]><a/>",
      "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e 'v'><!-- c --><?pi d?>\"> %p; <!ELEMENT a ANY>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY &#37; q '<!ELEMENT a ANY>'>\"> %p; %q;]><a/>",
      "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY e '%q;'>\"> <!ENTITY % q 'qq'> %p; ]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p ''> %p; <!ENTITY % q 'x'> %q; ]><a/>",
      "<!DOCTYPE a [%p;]><a/>",
      "<!DOCTYPE a SYSTEM 'x' [%p;]><a>&undeclared;</a>",
      // After an unread external parameter entity: entity and attribute-list
      // declarations written, not processed (unless standalone).
      "<!DOCTYPE a [<!ENTITY % p SYSTEM 'p.ent'> %p; <!ENTITY e 'v'><!ATTLIST a x CDATA 'd'>"
      "<!ATTLIST a xmlns CDATA 'urn:x'><!ENTITY g 'a&#38;b%c;'><!ENTITY % q 'x&#37;y'>]><a>&e;&f;</a>",
      "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % p SYSTEM 'p.ent'> %p; "
      "<!ENTITY e 'v'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM 'p.ent'> %p; %q;]><a>&f;</a>",
      "<!DOCTYPE a SYSTEM 'a.dtd'><a>&f;</a>",
      // Entity references in the document.
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e '<b>t</b>'>]><a>&e;&e;</a>",
      "<!DOCTYPE a [<!ENTITY e '&#38;#60;'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY f '&lt;'><!ENTITY e '&f;'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY e 'x&#10;y&#9;z'><!ENTITY f 'x&#38;#10;y'>]><a x='&e;' y='&f;'/>",
      "<!DOCTYPE a [<!ENTITY e '&undefined;'>]><a/>",
      // Types and namespace defaults.
      "<!DOCTYPE a [<!ATTLIST a x NMTOKENS #IMPLIED y CDATA #IMPLIED>]><a x='  p   q ' y='  p   q '/>",
      "<!DOCTYPE a [<!ATTLIST a xmlns CDATA 'urn:d'>]><a><b/></a>",
      "<!DOCTYPE a [<!ATTLIST a xmlns:p CDATA 'urn:p'>]><a p:x='1'/>",
  };
  ExpectAsLibxml2(cases, std::size(cases));
}

TEST(NativeDocumentType, RefusedAsLibxml2RefusesIt) {
  // Small differences matter in these texts. '&#60;' is expanded when e is declared, so its text
  // is a bare < and may not be used in an attribute value; the list above has '&#38;#60;', whose
  // text is still the reference &#60; and may. A hex escape swallows every hex digit after it, so
  // bytes such as \xC3\xA9 need a following character that is not one. The cases are C strings, so
  // none can contain a zero byte.
  const char* const cases[] = {
      // The DOCTYPE itself.
      "<!DOCTYPE><a/>", "<!DOCTYPE 1a><a/>", "<!DOCTYPE a x><a/>", "<!DOCTYPE a [] x><a/>",
      "<!DOCTYPE a [", "<!DOCTYPE a [<!ELEMENT a ANY>", "<!DOCTYPE a SYSTEM><a/>",
      "<!DOCTYPE a SYSTEM\"x\"><a/>", "<!DOCTYPE a PUBLIC\"x\" \"y\"><a/>", "<!DOCTYPE a PUBLIC \"x\"\"y\"><a/>",
      "<!DOCTYPE a PUBLIC \"x\"><a/>", "<!DOCTYPE a PUBLIC \"x{\" \"y\"><a/>", "<!DOCTYPE a SYSTEM \"x><a/>",
      "<!DOCTYPE a [ x ]><a/>", "<!DOCTYPE a [<!FOO>]><a/>",
      // Parameter entity references.
      "<!DOCTYPE a [%;]><a/>", "<!DOCTYPE a [%p]><a/>", "<!DOCTYPE a [%p;]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p '<!ELEMENT a'> %p; ANY>]><a/>",
      "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY &#37; q '&#37;p;'>\"> %p; %q;]><a/>",
      "<!DOCTYPE a [<!ENTITY % p '<!-- x -->'> %p; %p;]><a/>",
      // An error in a parameter entity's text read from another's text is
      // placed in that other text.
      "<!DOCTYPE a [\n<!ENTITY % x '\n&#37;z;'>\n<!ENTITY % z '&#60;!ENTITY t&#60;r \"e\" >'>\n%x;]><a/>",
      "<!DOCTYPE a [<!ENTITY % p 'x'> %p; ]><a/>",
      // Entity declarations.
      "<!DOCTYPE a [<!ENTITY a:b 'x'>]><a/>", "<!DOCTYPE a [<!ENTITY % p 'x'> <!ENTITY e '%p;'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'a%b'>]><a/>", "<!DOCTYPE a [<!ENTITY e 'a&b'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'a&#0;'>]><a/>", "<!DOCTYPE a [<!ENTITY e 'a&#x110000;'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'a&#xZ;'>]><a/>", "<!DOCTYPE a [<!ENTITY e SYSTEM 'a#b'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e PUBLIC 'p'>]><a/>", "<!DOCTYPE a [<!ENTITY e>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'x' y>]><a/>", "<!DOCTYPE a [<!ENTITY e SYSTEM 'x'NDATA n>]><a/>",
      "<!DOCTYPE a [<!ENTITY % e SYSTEM 'x' NDATA n>]><a/>", "<!DOCTYPE a [<!ENTITY% e 'x'>]><a/>",
      "<!DOCTYPE a [<!ENTITY %e 'x'>]><a/>", "<!DOCTYPE a [<!ENTITYe 'x'>]><a/>",
      "<!DOCTYPE a [<!ENTITY e 'x]><a/>", "<!DOCTYPE a [<!ENTITY lt '<' x>]><a/>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM 'p.en['> %p;]><a/>",
      // Element declarations.
      "<!DOCTYPE a [<!ELEMENT a>]><a/>", "<!DOCTYPE a [<!ELEMENT a ANY]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>", "<!DOCTYPE a [<!ELEMENT a (b c)>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a ()>]><a/>", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (#PCDATA,b)*>]><a/>", "<!DOCTYPE a [<!ELEMENT a (#PCDATA|)*>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b,#PCDATA)>]><a/>", "<!DOCTYPE a [<!ELEMENT a %p;>]><a/>",
      "<!DOCTYPE a [<!ELEMENTa EMPTY>]><a/>", "<!DOCTYPE a [<!ELEMENT aEMPTY>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a FOO>]><a/>",
      // Attribute-list declarations.
      "<!DOCTYPE a [<!ATTLIST>]><a/>", "<!DOCTYPE a [<!ATTLIST a x>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA>]><a/>", "<!DOCTYPE a [<!ATTLIST a x FOO #IMPLIED>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x (a|) #IMPLIED>]><a/>", "<!DOCTYPE a [<!ATTLIST a x (a b) #IMPLIED>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x NOTATION(a) #IMPLIED>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x NOTATION a #IMPLIED>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x NOTATION (1) #IMPLIED>]><a/>", "<!DOCTYPE a [<!ATTLIST a x CDATA #FOO>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA #FIXED>]><a/>", "<!DOCTYPE a [<!ATTLIST a x CDATA #FIXED\"v\">]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"v\"y CDATA \"w\">]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"<\">]><a/>", "<!DOCTYPE a [<!ATTLIST a x CDATA \"v>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"&undefined;\">]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"&#0;\">]><a/>", "<!DOCTYPE a [<!ATTLIST a x CDATA \"&;\">]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"&a\">]><a/>", "<!DOCTYPE a [<!ATTLIST a x CDATA \"&#0>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a x CDATA \"&#x2>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a l:lang CDATA 'en' xml:id CDATA #IMPLIED>]><a/>",
      "<!DOCTYPE a [<!ATTLIST a l:x CDATA 'en'>]><a xmlns:l='u'/>",
      "<!DOCTYPE a [<!ATTLIST a l:x CDATA 'en'>]><a l:x='1'/>",
      // Notations, comments, processing instructions.
      "<!DOCTYPE a [<!NOTATION>]><a/>", "<!DOCTYPE a [<!NOTATION n>]><a/>",
      "<!DOCTYPE a [<!NOTATION n >]><a/>", "<!DOCTYPE a [<!NOTATION n SYSTEM>]><a/>",
      "<!DOCTYPE a [<!NOTATION n SYSTEM \"s\" x>]><a/>", "<!DOCTYPE a [<!NOTATION a:b SYSTEM \"x\">]><a/>",
      "<!DOCTYPE a [<!-- a -- b -->]><a/>", "<!DOCTYPE a [<!-- a - b --->]><a/>",
      "<!DOCTYPE a [<!-- a \xC3\xA9 -- b -->]><a/>", "<!DOCTYPE a [<!-- a \xC3\xA9 ]><a/>",
      "<!DOCTYPE a [<!-- a \x01 -->]><a/>", "<!DOCTYPE a [<!- a -->]><a/>", "<!DOCTYPE a [<? x?>]><a/>",
      "<!DOCTYPE a [<?x y]><a/>", "<!DOCTYPE a [<?x\xC3\xA9?>]><a/>", "<!DOCTYPE a [<?a:b x?>]><a/>",
      "<!DOCTYPE a [<?xml x?>]><a/>", "<!DOCTYPE a [<?XmL x?>]><a/>",
      // Characters XML does not allow, in names and literals.
      "<!DOCTYPE a\xEF\xBF\xBF><a/>", "<!DOCTYPE a SYSTEM 'x\xED\xA0\x80'><a/>",
      // References to entities where they may not stand.
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!NOTATION n SYSTEM 'n'><!ENTITY e SYSTEM 'e' NDATA n>]><a>&e;</a>",
      "<!DOCTYPE a [<!NOTATION n SYSTEM 'n'><!ENTITY e SYSTEM 'e' NDATA n>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY e '<b/>'>]><a x='&e;'/>", "<!DOCTYPE a [<!ENTITY e '&#60;'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY f '<'><!ENTITY e '&f;'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY e '&e;'>]><a x='&e;'/>", "<!DOCTYPE a [<!ENTITY e '&undefined;'>]><a x='&e;'/>",
      "<!DOCTYPE a [<!ENTITY e '&#38;foo'>]><a x='&e;'/>",
      "<?xml version='1.0' standalone='yes'?><!DOCTYPE a [<!ENTITY % p SYSTEM 'p.ent'> %p; ]><a>&f;</a>",
  };
  ExpectAsLibxml2(cases, std::size(cases));
}

// libxml2 writes notations in the order of a hash table seeded at random;
// the native engine writes them as they were declared.
TEST(NativeDocumentType, WritesNotationsInDeclarationOrder) {
  // Declares b before a, so that declaration order and alphabetical order differ and only the
  // first can pass. The documents compared with libxml2 above declare at most one notation name
  // each, so order plays no part there.
  const Outcome o = ByNative("<!DOCTYPE a [<!NOTATION b SYSTEM 'b'><!NOTATION a PUBLIC 'a'>]><a/>");
  // Stops here if the load was refused, since bytes would then be empty and the comparison below
  // would say nothing useful.
  ASSERT_TRUE(o.ok) << Described(o);
  // Written out in full because the reference engine's order is not stable. Line ends differ by
  // place: a bare \n inside the internal subset, \r\n after the DOCTYPE and after the root
  // element.
  EXPECT_EQ(o.bytes, "<!DOCTYPE a [\n<!NOTATION b SYSTEM \"b\" >\n<!NOTATION a PUBLIC \"a\" >\n]>\r\n<a/>\r\n");
}

// Gives n copies of s one after the other, and an empty string when n is zero or less.
std::string Repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Parameter entities declared by a parameter entity's text, each made of
// ten of the one before, and a general entity holding the last.
std::string ParameterLaughs(int levels) {
  // This text becomes the value of the parameter entity d in double quotes, so everything in it
  // has to use single quotes. Each &#37; turns into % when d is declared, which leaves working
  // parameter entity declarations and references in the text of d. They are read only once %d; is
  // reached, and there a reference inside an entity value is allowed, which it is not directly in
  // the internal subset.
  std::string declarations;
  for (int i = 1; i <= levels; ++i) {
    declarations += "<!ENTITY &#37; l" + std::to_string(i) + " '" +
                    Repeated("&#37;l" + std::to_string(i - 1) + ";", 10) + "'>";
  }
  // The general entity e brings the result into the document. With l0 being the four characters of
  // haha, two levels make e 4 * 10 * 10 = 400 characters long, and eight levels would make it 400
  // million.
  declarations += "<!ENTITY e '&#37;l" + std::to_string(levels) + ";'>";
  return "<!DOCTYPE a [<!ENTITY % l0 'haha'><!ENTITY % d \"" + declarations + "\"> %d; ]><a>&e;</a>";
}

// Declares e0 up to e followed by length, each from e1 on holding a single reference to the one
// before: for 2 that is e0 'x', e1 '&e0;' and e2 '&e1;'. The expansion stays one character at any
// length, so only the depth of the nesting is put to the test. The result ends after the DOCTYPE,
// and the caller appends the root element.
std::string Chain(int length) {
  std::string s = "<!DOCTYPE a [<!ENTITY e0 'x'>";
  for (int i = 1; i <= length; ++i) s += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i - 1) + ";'>";
  return s + "]>";
}

// Expansion is bounded as libxml2 bounds it: loops, references that
// multiply (also down a chain of entities, each checked against the text
// that refers to it) and copies of large texts end the load with error 89.
TEST(NativeDocumentType, BoundsEntityExpansionAsLibxml2) {
  // Left without its closing ]> so that the cases can end it themselves, once with the reference
  // in content and once in an attribute value. Nine levels of ten over the two characters of l0
  // would make l9 two billion characters long.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'ha'>";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '" + Repeated("&l" + std::to_string(i - 1) + ";", 10) + "'>";
  }
  // No nesting at all: 200 references to a text of 100000 characters would give 20 million from a
  // document of little more than 100000.
  const std::string big = "<!DOCTYPE a [<!ENTITY b '" + std::string(100000, 'x') + "'>]><a>" +
                          Repeated("&b;", 200) + "</a>";
  // The expected verdict is written down next to the text, so the test fails even if both engines
  // change in the same way.
  struct Case {
    std::string text;
    bool refused;
  };
  // The accepted cases stand close to refused ones to mark where the bounds lie. A chain of 15
  // passes in content and one of 18 does not; in an attribute value 5 passes and 10 does not.
  // Repetition alone is no reason to refuse: 20 references to 1000 characters, 20000 in all, still
  // load.
  const Case cases[] = {
      {laughs + "]><a>&l9;</a>", true},
      {laughs + "]><a x='&l9;'/>", true},
      {big, true},
      {"<!DOCTYPE a [<!ENTITY e '&f;'><!ENTITY f '&e;'>]><a>&e;</a>", true},
      {ParameterLaughs(2), false},
      {ParameterLaughs(8), true},
      {Chain(15) + "<a>&e15;</a>", false},
      {Chain(18) + "<a>&e18;</a>", true},
      {Chain(5) + "<a x='&e5;'/>", false},
      {Chain(10) + "<a x='&e10;'/>", true},
      {"<!DOCTYPE a [<!ENTITY b '" + std::string(1000, 'x') + "'>]><a>" + Repeated("&b;", 20) + "</a>", false},
  };
  for (const Case& c : cases) {
    const Outcome native = ByNative(c.text);
    const Outcome reference = ByLibxml2(c.text);
    // Only the first 80 characters are printed with a failure, because some of these texts are
    // over 100000 characters long.
    EXPECT_EQ(native.ok, reference.ok) << c.text.substr(0, 80);
    EXPECT_EQ(native.ok, !c.refused) << c.text.substr(0, 80);
    if (c.refused) {
      // Checked for the native engine's error; of the reference only the verdict is compared. The
      // number keeps a refusal for some other reason, such as a syntax error in a generated text,
      // from passing as a bound that was reached.
      EXPECT_EQ(native.error.errorCode, static_cast<int32_t>(kParseErrorBase + 89)) << c.text.substr(0, 80);
    }
  }
}

// The lookups the parser makes, through a declaration parsed on its own.
TEST(NativeDocumentType, AnswersTheParsersQuestions) {
  using namespace native;
  // Holds a DOCTYPE and no root element, since the declaration is parsed here without a document
  // around it. Attribute t is declared twice for a, first as NMTOKEN and then as CDATA, to show
  // which one counts.
  const std::string text =
      "<!DOCTYPE a [<!ATTLIST a t NMTOKEN #IMPLIED c CDATA #IMPLIED xmlns CDATA 'urn:d' xmlns:p CDATA "
      "'  urn:p ' t CDATA #IMPLIED><!ATTLIST b xmlns:q ID ' q '><!ENTITY i 'in'><!ENTITY x SYSTEM 'x'>"
      "<!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM 'u' NDATA n>]>";
  DocumentType dtd;
  size_t end = 0;
  DtdError error;
  // Has to stop the test on failure, since all the lookups below read from dtd.
  ASSERT_TRUE(ParseDocumentType(text, 0, false, dtd, end, error)) << error.message;
  // The position handed back is just past the closing > of the declaration, which here is the end
  // of the text.
  EXPECT_EQ(end, text.size());
  EXPECT_TRUE(IsTokenized(&dtd, "a", "t"));  // the first declaration holds
  EXPECT_FALSE(IsTokenized(&dtd, "a", "c"));
  EXPECT_FALSE(IsTokenized(&dtd, "b", "t"));
  // A null document type stands for a document without a DOCTYPE: nothing is tokenized.
  EXPECT_FALSE(IsTokenized(nullptr, "a", "t"));
  const auto& a = NamespaceDefaults(&dtd, "a");
  // Two of the attributes declared for a are namespace declarations; t and c are left out. They
  // come in the order declared, and the plain xmlns has an empty prefix.
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].prefix, "");
  EXPECT_EQ(a[0].uri, "urn:d");
  EXPECT_EQ(a[1].prefix, "p");
  EXPECT_EQ(a[1].uri, "  urn:p ");  // CDATA: as written
  const auto& b = NamespaceDefaults(&dtd, "b");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].uri, "q");  // a tokenized type: collapsed
  // An element with no attribute list gets an empty list, not an error.
  EXPECT_TRUE(NamespaceDefaults(&dtd, "c").empty());

  struct Case {
    const char* name;
    ContentReference::Outcome outcome;
    int code;
  };
  // One entity of each kind: internal text is expanded, an external parsed entity is left unread
  // without an error, an unparsed one may not be referred to in content, and a name without a
  // declaration is refused.
  const Case cases[] = {
      {"i", ContentReference::kExpand, 0},
      {"x", ContentReference::kUnread, 0},
      {"u", ContentReference::kError, 28},
      {"none", ContentReference::kError, 26},
  };
  // One expansion account, set up with the size of the text, is passed to all the lookups, while
  // each of them gets a fresh DtdError so that a code from one case cannot show up in the next.
  EntityExpansion expansion(text.size());
  for (const Case& c : cases) {
    DtdError e;
    const ContentReference ref = ResolveInContent(&dtd, c.name, expansion, e);
    EXPECT_EQ(ref.outcome, c.outcome) << c.name;
    EXPECT_EQ(e.code, c.code) << c.name;
  }
  DtdError e;
  // Without a document type even i, which dtd does declare, counts as undefined, and the message
  // carries the name that was asked for.
  EXPECT_EQ(ResolveInContent(nullptr, "i", expansion, e).outcome, ContentReference::kError);
  EXPECT_EQ(e.message, "Entity 'i' not defined");
}

}  // namespace
}  // namespace tvx::engine
