// The engine's SAX reader: element events with UTF-16 names, a handler's
// failure stopping the parse with a fatal error at the place of the stop,
// the stop offset, malformed input, UTF-8 decoding whatever the declaration
// says, and what the reader must never do (read past its chunk after a stop,
// load external entities, print).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "tests/support/capture.h"

namespace tvx::test {
namespace {

using engine::kFail;
using engine::kOk;
using engine::SaxReader;
using engine::Status;

// These tests feed byte strings to the SAX reader and check the events, the returned status, the
// stop offset and the fatal errors. The fixture SaxReaderTest connects a reader to two recording
// handlers: RecordingContent copies each element event and lets a test choose its status, and
// RecordingErrors keeps the fatal errors with their positions. A test first sets the content
// handler's decision if it wants a stop, then parses, then inspects the records. The records grow
// from one parse to the next, so a test that parses more than once must clear them or count them
// together.
struct Event {
  bool start;
  std::u16string ns, local, q;
  bool operator==(const Event&) const = default;
};

Event Start(std::u16string ns, std::u16string local, std::u16string q) {
  return {true, std::move(ns), std::move(local), std::move(q)};
}
Event End(std::u16string ns, std::u16string local, std::u16string q) {
  return {false, std::move(ns), std::move(local), std::move(q)};
}

// The test library finds this operator by argument lookup and uses it to print events when a
// comparison fails, so it has to stay in the namespace of Event.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << (e.start ? "start(" : "end(") << Utf8(e.ns) << "," << Utf8(e.local) << ","
            << Utf8(e.q) << ")";
}

class RecordingContent final : public engine::SaxContentHandler {
 public:
  // Decides each event's status; kOk when not set.
  std::function<Status(const Event&)> decide;
  std::vector<Event> events;

  Status StartElement(const char16_t* ns, int32_t nsLen, const char16_t* local, int32_t localLen,
                      const char16_t* q, int32_t qLen) noexcept override {
    return Add(true, ns, nsLen, local, localLen, q, qLen);
  }
  Status EndElement(const char16_t* ns, int32_t nsLen, const char16_t* local, int32_t localLen,
                    const char16_t* q, int32_t qLen) noexcept override {
    return Add(false, ns, nsLen, local, localLen, q, qLen);
  }

 private:
  // Names arrive as pointers with lengths, so they are copied by length and no terminator is
  // assumed. The event is stored before the decision is asked for, which makes the event that
  // caused a stop the last one in the list.
  Status Add(bool start, const char16_t* ns, int32_t nsLen, const char16_t* local, int32_t localLen,
             const char16_t* q, int32_t qLen) {
    events.push_back({start, std::u16string(ns, nsLen), std::u16string(local, localLen),
                      std::u16string(q, qLen)});
    return decide ? decide(events.back()) : kOk;
  }
};

struct Fatal {
  int32_t line = 0, column = 0;
  std::u16string message;
  Status status = 0;
};

class RecordingErrors final : public engine::SaxErrorHandler {
 public:
  std::vector<Fatal> fatals;
  Status Error(engine::SaxLocator*, const char16_t*, Status s) noexcept override { return s; }
  Status IgnorableWarning(engine::SaxLocator*, const char16_t*, Status s) noexcept override {
    return s;
  }
  // The position is read from the locator during the callback and kept by value. A null locator
  // fails the test but the error is still recorded, with line and column 0, so the checks on the
  // count and the status still work.
  Status FatalError(engine::SaxLocator* where, const char16_t* message,
                    Status s) noexcept override {
    Fatal f;
    EXPECT_NE(where, nullptr);
    if (where) {
      EXPECT_EQ(where->GetLineNumber(f.line), kOk);
      EXPECT_EQ(where->GetColumnNumber(f.column), kOk);
    }
    f.message = message ? message : u"";
    f.status = s;
    fatals.push_back(f);
    return s;
  }
};

class SaxReaderTest : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, so the records start empty. A failed assertion here
  // keeps the test body from running with a null reader.
  void SetUp() override {
    ASSERT_EQ(SaxReader::Create(reader), kOk);
    ASSERT_TRUE(reader);
    reader->PutContentHandler(&content);
    reader->PutErrorHandler(&errors);
  }
  // The length is passed on explicitly, so NUL bytes within the input reach the reader.
  Status Parse(const std::string& bytes) {
    return reader->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Stops at the end of the first element with this local name.
  void StopAtEndOf(std::u16string local) {
    // The name is captured by value because the lambda outlives this call. It stays in force for
    // later parses too, until a test replaces it.
    content.decide = [local](const Event& e) { return !e.start && e.local == local ? kFail : kOk; };
  }

  std::unique_ptr<SaxReader> reader;
  RecordingContent content;
  RecordingErrors errors;
};

TEST_F(SaxReaderTest, ReportsElementNamesWithNamespaces) {
  // The prefixed root is in "urn:p", the plain child takes the default "urn:d", and the empty
  // xmlns on the last child takes it out of any namespace. An empty element gives a start and an
  // end event, and attributes do not show in the events.
  const std::string xml =
      "<?xml version=\"1.0\"?><p:root xmlns:p=\"urn:p\" xmlns=\"urn:d\"><a/><p:b x=\"1\"/>"
      "<c xmlns=\"\"/></p:root>";
  EXPECT_EQ(Parse(xml), kOk);
  const std::vector<Event> expected = {Start(u"urn:p", u"root", u"p:root"),
                                       Start(u"urn:d", u"a", u"a"),
                                       End(u"urn:d", u"a", u"a"),
                                       Start(u"urn:p", u"b", u"p:b"),
                                       End(u"urn:p", u"b", u"p:b"),
                                       Start(u"", u"c", u"c"),
                                       End(u"", u"c", u"c"),
                                       End(u"urn:p", u"root", u"p:root")};
  EXPECT_EQ(content.events, expected);
  EXPECT_TRUE(errors.fatals.empty());
  // With no stop, the offset is the length of the whole input.
  EXPECT_EQ(reader->StopOffset(), xml.size());
}

// A handler's failure at an end tag: Parse returns it, the error handler
// hears of it once at the stop, and the stop offset is just past the '>'.
struct StopCase {
  const char* name;
  std::string xml;       // the bytes before the stop, ending with the end tag
  std::string trailing;  // bytes behind it, never parsed
  // The test expects this text as both the local and the qualified name with an empty namespace,
  // so it must be an unprefixed name in a document without a default namespace.
  std::u16string stopAt;
  int32_t line;  // of the stop
};

// WithParamInterface adds just the parameter to a fixture that already derives from Test;
// TestWithParam would bring in a second Test base.
class SaxReaderStop : public SaxReaderTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SaxReaderStop, StopsJustPastTheEndTag) {
  const StopCase& c = GetParam();
  StopAtEndOf(c.stopAt);
  EXPECT_EQ(Parse(c.xml + c.trailing), kFail);
  EXPECT_EQ(reader->StopOffset(), c.xml.size());
  ASSERT_EQ(errors.fatals.size(), 1u);
  EXPECT_EQ(errors.fatals[0].status, kFail);
  EXPECT_EQ(errors.fatals[0].line, c.line);
  EXPECT_GT(errors.fatals[0].column, 0);
  EXPECT_FALSE(errors.fatals[0].message.empty());
  ASSERT_FALSE(content.events.empty());
  EXPECT_EQ(content.events.back(), End(u"", c.stopAt, c.stopAt));  // nothing after the stop
}

const std::string kBigText(150 * 1024, 'x');  // spans several feeding chunks

// Bytes behind the stop are often not XML at all, so reading on would change the status or the
// error. The offset counts raw bytes, including the three of a byte order mark and the spaces
// before the '>' of an end tag. An empty element stops at its own tag, as its end event comes from
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaxReaderStop,
    ::testing::Values(
        StopCase{"RootEnd", "<cmd><a>1</a></cmd>", "garbage \x01\xFF<<", u"cmd", 1},
        StopCase{"NestedEnd", "<cmd>\n<a>1</a>", "</cmd>", u"a", 2},
        StopCase{"EmptyElement", "<cmd><a/>", "</cmd>", u"a", 1},
        StopCase{"AfterLongText", "<cmd>\r\n<t>" + kBigText + "</t>", "\n</cmd>", u"t", 2},
        StopCase{"LongAppData", "<cmd/>", std::string(3 * 64 * 1024 + 7, '\0'), u"cmd", 1},
        StopCase{"AfterBom", "\xEF\xBB\xBF<cmd></cmd>", "rest", u"cmd", 1},
        StopCase{"EndTagWithSpace", "<cmd></cmd  >", "rest", u"cmd", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaxReaderTest, StopAtStartElementEndsTheParse) {
  content.decide = [](const Event& e) { return e.start && e.local == u"b" ? kFail : kOk; };
  EXPECT_EQ(Parse("<a><b><c/></b></a>"), kFail);
  // The starts of "a" and "b" are the two events: after the stop no end events are made up for
  // elements still open.
  EXPECT_EQ(content.events.size(), 2u);
  EXPECT_EQ(errors.fatals.size(), 1u);
}

TEST_F(SaxReaderTest, AnyFailingStatusOfAHandlerStopsWithThatStatus) {
  // A status other than kFail shows that the reader passes on what the handler returned and does
  // not put a fixed code in its place.
  const Status other = engine::kInvalidArg;
  content.decide = [other](const Event& e) { return e.start ? other : kOk; };
  EXPECT_EQ(Parse("<a><b/></a>"), other);
  ASSERT_EQ(errors.fatals.size(), 1u);
  EXPECT_EQ(errors.fatals[0].status, other);
}

// Malformed input: a negative status that is not the handlers' kFail, and one
// fatal error with libxml2's message and position.
class SaxReaderMalformed : public SaxReaderTest,
                           public ::testing::WithParamInterface<std::string> {};

TEST_P(SaxReaderMalformed, FailsWithAParseError) {
  // No decision is set, so the content handler answers kOk throughout and the failure can come
  // from the parser alone.
  const Status s = Parse(GetParam());
  EXPECT_LT(s, 0);
  EXPECT_NE(s, kFail);
  ASSERT_EQ(errors.fatals.size(), 1u);
  EXPECT_EQ(errors.fatals[0].status, s);
  EXPECT_FALSE(errors.fatals[0].message.empty());
  // libxml2 ends its messages with a line break, which must not reach the handler.
  EXPECT_NE(errors.fatals[0].message.back(), u'\n');
  EXPECT_GT(errors.fatals[0].line, 0);
}

// Empty input is an error as well, and even there the line must be above 0. The UTF-16 row gives
// its length of 10 because its zero bytes would otherwise end the string early.
INSTANTIATE_TEST_SUITE_P(Inputs, SaxReaderMalformed,
                         ::testing::Values(std::string(), std::string("hello"), std::string("<a>"),
                                           std::string("<a></b>"), std::string("<a><b></a>"),
                                           std::string("<p:a/>"),            // undeclared prefix
                                           std::string("<a x='1' x='2'/>"),  // repeated attribute
                                           std::string("<a>\xFF\xFE</a>"),   // not UTF-8
                                           std::string("\xFF\xFE<\0a\0/\0>\0",
                                                       10),          // UTF-16 is not decoded
                                           std::string("<a/><b/>"),  // a second root
                                           std::string("<a>&undefined;</a>")));

TEST_F(SaxReaderTest, DecodesUtf8WhateverTheDeclarationSays) {
  for (const char* encoding : {"ISO-8859-1", "UTF-16", "windows-1252", "x-unknown"}) {
    SCOPED_TRACE(encoding);
    // One reader and one set of handlers serve all the encodings, so the records are emptied
    // before each round.
    content.events.clear();
    errors.fatals.clear();
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                            "\"?><\xC3\xA9 a=\"\xE2\x82\xAC\"/>";
    EXPECT_EQ(Parse(xml), kOk);
    ASSERT_EQ(content.events.size(), 2u);
    // The name is the two bytes C3 A9. Read as ISO-8859-1 they would be two characters; a single
    // one shows that the declaration was ignored.
    EXPECT_EQ(content.events[0].local, u"\u00E9");
    EXPECT_TRUE(errors.fatals.empty());
  }
}

TEST_F(SaxReaderTest, InternalEntitiesWorkAndExternalOnesAreNeverLoaded) {
  // mkstemp fills in the X characters, so the entity below names a file that really exists and
  // holds an element. Were it loaded, that element would appear among the events.
  char path[] = "/tmp/tvx_sax_entityXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string injected = "<injected/>";
  ASSERT_EQ(write(fd, injected.data(), injected.size()), static_cast<ssize_t>(injected.size()));
  close(fd);
  const std::string xml =
      std::string("<!DOCTYPE cmd [<!ENTITY i \"v\"><!ENTITY e SYSTEM \"file://") + path +
      "\">]><cmd>&i;&e;</cmd>";
  Parse(xml);
  std::remove(path);
  // The status of the parse is left unchecked, as only the absence of the element matters. The
  // check for "cmd" afterwards keeps the loop from passing merely because nothing was parsed.
  for (const Event& e : content.events) EXPECT_NE(e.local, u"injected");
  ASSERT_FALSE(content.events.empty());
  EXPECT_EQ(content.events[0].local, u"cmd");
}

// Entity text is counted as it is delivered: a blow-up ends the parse as a
// parse error instead of being re-parsed at every reference, while ordinary
// entity use is untouched.
TEST_F(SaxReaderTest, EntityBlowUpEndsTheParse) {
  const auto doc = [](size_t entityChars, size_t references) {
    std::string d = "<!DOCTYPE cmd [<!ENTITY a \"" + std::string(entityChars, 'a') + "\">]><cmd>";
    for (size_t i = 0; i < references; ++i) d += "&a;";
    return d + "</cmd>";
  };
  // This expands to 10,000 characters, ordinary use that must pass. The second document is only
  // about 80 KB long but would expand to 400 million characters.
  EXPECT_EQ(Parse(doc(100, 100)), kOk);
  EXPECT_TRUE(errors.fatals.empty());

  const Status s = Parse(doc(20000, 20000));
  EXPECT_TRUE(engine::Failed(s));
  ASSERT_EQ(errors.fatals.size(), 1u);
  EXPECT_EQ(errors.fatals[0].message, u"Entity expansion exceeds the limit.");
}

TEST_F(SaxReaderTest, NeverPrintsToStderr) {
  // Text already buffered has to go to the real stderr before the switch, or it would be counted
  // as the reader's output.
  std::fflush(stderr);
  const int saved = dup(2);
  char path[] = "/tmp/tvx_sax_stderrXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Replacing descriptor 2 itself catches direct writes as well as those made through stdio.
  dup2(fd, 2);
  for (const char* bad : {"<a>", "<p:a/>", "<?xml version=\"1.0\" encoding=\"x\"?><a></b>",
                          "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a>&e;</a>"}) {
    Parse(bad);
  }
  // This flush must come before the descriptor is restored, so that text still buffered lands in
  // the file and is measured.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Seeking to the end returns the file's size, which is the number of bytes printed.
  const off_t written = lseek(fd, 0, SEEK_END);
  close(fd);
  std::remove(path);
  EXPECT_EQ(written, 0);
}

// After a stop near the start of a huge buffer the reader touches nothing
// beyond its first chunk: the rest of the mapping is inaccessible.
TEST_F(SaxReaderTest, StopNearTheStartNeverTouchesTheRestOfTheBuffer) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t readable = 64 * 1024;
  const size_t total = readable + 64 * 1024 * 1024;
  // Anonymous pages take up memory only once they are touched, so a mapping of more than 64 MB
  // costs little.
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(map);
  const std::string xml = "<cmd><a>" + std::string(3000, 'z') + "</a></cmd>";
  std::memcpy(bytes, xml.data(), xml.size());
  // The rest of the readable part is filled with '<', which is malformed, so parsing on after the
  // stop would show even within the first chunk.
  std::memset(bytes + xml.size(), '<', readable - xml.size());
  // mprotect works on whole pages, so the border between readable and forbidden bytes must fall on
  // a page boundary.
  ASSERT_EQ(readable % page, 0u);
  // From here on a single read beyond the first 64 KB ends the process with a fault.
  ASSERT_EQ(mprotect(bytes + readable, total - readable, PROT_NONE), 0);
  StopAtEndOf(u"cmd");
  EXPECT_EQ(reader->Parse(bytes, total), kFail);
  EXPECT_EQ(reader->StopOffset(), xml.size());
  munmap(map, total);
}

TEST_F(SaxReaderTest, ElementDepthIsBoundedAsForALoad) {
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
  };
  EXPECT_EQ(Parse(nested(engine::kMaxElementDepth)), kOk);
  // Each level gives a start and an end event, so a depth of 4096 makes 8192 events.
  EXPECT_EQ(content.events.size(), 2u * engine::kMaxElementDepth);
  content.events.clear();
  const Status s = Parse(nested(engine::kMaxElementDepth + 1));
  EXPECT_EQ(static_cast<uint32_t>(s), engine::kParseErrorBase + 1);
  // The 4096 permitted starts were delivered; the one that went too deep never reached the
  // handler, and no end events follow the error.
  EXPECT_EQ(content.events.size(), static_cast<size_t>(engine::kMaxElementDepth));
  ASSERT_EQ(errors.fatals.size(), 1u);
  EXPECT_EQ(errors.fatals[0].message, u"Excessive depth in document: more than 4096 element levels.");
}

TEST_F(SaxReaderTest, ReaderCanParseAgain) {
  StopAtEndOf(u"cmd");
  EXPECT_EQ(Parse("<cmd></cmd>x"), kFail);
  EXPECT_EQ(reader->StopOffset(), 11u);
  // The stop rule is still set, but the element is never closed, so no end event triggers it and
  // the failure is a parse error.
  EXPECT_LT(Parse("<cmd>"), 0);
  EXPECT_EQ(Parse("<x><cmd/></x>yz"), kFail);
  // The offset belongs to the latest parse alone: "<x><cmd/>" is 9 bytes, whatever the earlier
  // inputs were.
  EXPECT_EQ(reader->StopOffset(), 9u);
  // The error handler was never cleared, so it holds one fatal error for each of the three parses.
  EXPECT_EQ(errors.fatals.size(), 3u);
}

}  // namespace
}  // namespace tvx::test
