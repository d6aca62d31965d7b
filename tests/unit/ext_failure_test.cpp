// The calling thread's last load and XPath failures (TvxGetLastFailure):
// every kind the loads and selections give, with position and reason; a
// success clears the slot; each thread has its own slots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <thread>

#include "include/zyrkaltarvex.h"
#include "tests/unit/doc_test_support.h"
#include "tests/unit/ext_test_support.h"

namespace tvx::test {
namespace {

// Provokes load and XPath failures through the public functions and checks what the calling
// thread's slots then say. A test makes a call that fails, reads the slot of that group with Last,
// and after a success expects it cleared. Loads and selections fill separate slots, and a later
// call of the same group overwrites or clears its slot, so the slot has to be read on the same
// thread before the next such call. Info and reason are fetched in one query and kept together.
struct Failure {
  TVX_FAILURE_INFO info{};
  std::u16string reason;
};

// The kind is preset to 99 so that an info the query left unwritten shows up in the comparison
// instead of passing as an answer.
Failure Last(uint32_t group) {
  Failure f;
  f.info.kind = 99;
  f.reason = TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
    return TvxGetLastFailure(group, &f.info, b, n, c);
  });
  return f;
}

// A cleared slot still answers the query: it gives the kind TVX_FAILURE_NONE, zeros and an empty
// reason, not an error.
void ExpectClear(uint32_t group) {
  const Failure f = Last(group);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NONE);
  EXPECT_EQ(f.info.code, 0);
  EXPECT_EQ(f.info.line, 0u);
  EXPECT_EQ(f.reason, u"");
}

std::u16string Path16(const std::string& path) { return U16(path); }

// The return code is dropped on purpose: callers judge by the null handle and read the details
// from the slot. A handle that is not null must be released with DeleteDoc.
HTVXDOC ByFile(const std::string& path) {
  uint32_t code = 99;
  return CreateDocByFile(Path16(path).c_str(), &code);
}

// With withAppData 1 the bytes are an image, XML followed by application data; with 0 all of them
// must be XML.
HTVXDOC ByBin(const std::string& bytes, uint32_t withAppData) {
  uint32_t code = 99;
  return CreateDocByBin(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), withAppData,
                        &code);
}

// Passing no array and a capacity of 0 asks only for the count, so no node handles come back that
// would need releasing. The result is the return code and not the count.
uint32_t Select(HTVXDOC doc, const char16_t* xpath) {
  uint64_t count = 0;
  return SelectNodes(doc, xpath, nullptr, 0, &count);
}

class ExtFailureTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  // Failing loads write records; clearing them keeps one test's records out of the next test's
  // counts.
  void TearDown() override { ClearRecords(); }
  ScratchDir dir_;
};

TEST_F(ExtFailureTest, FileLoadsTellNotFoundIoMalformedAndEncodingWithPosition) {
  ASSERT_EQ(ByFile(dir_.Path("missing.xml")), nullptr);
  Failure f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NOT_FOUND);
  EXPECT_EQ(f.info.code, ENOENT);
  // UINT64_MAX means there is no offset, as nothing was read in which a place could be named.
  EXPECT_EQ(f.info.offset, UINT64_MAX);
  EXPECT_NE(f.reason, u"");

  ASSERT_EQ(ByFile(dir_.Path("no-folder/a.xml")), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_FOUND);
  uint32_t code = 99;
  const std::u16string missing = Path16(dir_.Path("missing.img"));
  // Loading as an image must report a missing file just as the plain load does, with the errno
  // value as code.
  ASSERT_EQ(TvxLoadFile(missing.c_str(), TVX_LOAD_IMAGE, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NOT_FOUND);
  EXPECT_EQ(f.info.code, ENOENT);

  // The folder exists, so the kind cannot be NOT_FOUND; what it is instead depends on whether the
  // platform lets a folder be opened.
  ASSERT_EQ(ByFile(dir_.Path("")), nullptr);  // the folder itself
#ifdef _WIN32
  EXPECT_NE(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NONE);  // Windows denies opening it
#else
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_IO);
#endif

  ASSERT_EQ(ByFile(dir_.Write("bad.xml", "<a>\n  <b></a>")), nullptr);
  f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  // Compared as unsigned because the base 0xC00CE000 is larger than the greatest positive signed
  // 32-bit value.
  EXPECT_EQ(static_cast<uint32_t>(f.info.code), 0xC00CE000u + 76);  // tag mismatch
  EXPECT_EQ(f.info.line, 2u);
  EXPECT_GT(f.info.column, 0u);
  // The end tag </a> covers offsets 9 to 12: four bytes for the first line, two blanks, three for
  // <b>. The range leaves open where in or just behind that tag the parser stops.
  EXPECT_GE(f.info.offset, 10u);
  EXPECT_LE(f.info.offset, 14u);
  EXPECT_EQ(Utf8(f.reason), "Opening and ending tag mismatch: b line 2 and a");

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so this is an encoding
  // failure and not one of well-formedness.
  ASSERT_EQ(ByFile(dir_.Write("utf8.xml", "<a>\n\xC3\x28</a>")), nullptr);
  f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_ENCODING) << Utf8(f.reason);
  EXPECT_EQ(f.info.line, 2u);

  ASSERT_EQ(ByFile(dir_.Write("enc.xml", "<?xml version='1.0' encoding='x-no-such'?><a/>")), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_ENCODING) << Utf8(Last(TVX_LAST_LOAD).reason);

  HTVXDOC good = ByFile(dir_.Write("good.xml", "<a/>"));
  ASSERT_NE(good, nullptr);
  ExpectClear(TVX_LAST_LOAD);
  DeleteDoc(good);
}

TEST_F(ExtFailureTest, AFileWithoutPermissionIsAccess) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are a POSIX matter";
#else
  const std::string path = dir_.Write("locked.xml", "<a/>");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Permission bits do not stop root, so the direct check works only for an ordinary user.
  if (geteuid() != 0) {
    ASSERT_EQ(ByFile(path), nullptr);
    const Failure f = Last(TVX_LAST_LOAD);
    EXPECT_EQ(f.info.kind, TVX_FAILURE_ACCESS);
    EXPECT_EQ(f.info.code, EACCES);
    return;
  }
  // Root reads every file: the load runs in a child that gives up root.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Exit code 100 is kept for the case where privileges cannot be dropped.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const bool failed = ByFile(path) == nullptr;
    TVX_FAILURE_INFO info{};
    uint32_t code = 99;
    TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
    // The child reports through its exit status, since results recorded by gtest in the child do
    // not reach the parent. _exit avoids running the exit handlers inherited from the parent. An
    // exit status keeps only eight bits, which is enough as long as the kind is small; 101 means
    // the load or its errno was wrong.
    _exit(failed && info.code == EACCES ? static_cast<int>(info.kind) : 101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // This must come before the comparison, or a system that refuses to drop root would count as a
  // failed test.
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot give up root here";
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(TVX_FAILURE_ACCESS));
#endif
}

TEST_F(ExtFailureTest, ByteLoadsAndImagesTellTheirKindAndTheOffsetInTheImage) {
  ASSERT_EQ(ByBin("<a>\n<b>", 0), nullptr);
  Failure f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  EXPECT_EQ(f.info.line, 2u);
  EXPECT_NE(f.info.offset, UINT64_MAX);

  // The offset counts from the image's start, past a byte-order mark too.
  ASSERT_EQ(ByBin("\xEF\xBB\xBF<cmd>\n <p:a/></cmd>APPDATA", 1), nullptr);
  // The closing </cmd> is present, yet the kind is TRUNCATED; the parser's own complaint about the
  // prefix survives in the reason.
  f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_TRUNCATED);
  EXPECT_EQ(Utf8(f.reason), "Namespace prefix p on a is not defined");
  EXPECT_EQ(f.info.line, 2u);
  // The mark takes offsets 0 to 2, <cmd> 3 to 7, the line feed 8 and the blank 9, so <p:a/> lies
  // at 10 to 15.
  EXPECT_GE(f.info.offset, 10u);
  EXPECT_LE(f.info.offset, 16u);

  ASSERT_EQ(ByBin("<cmd><a>", 1), nullptr);
  f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_TRUNCATED);
  EXPECT_EQ(f.info.line, 1u);
  EXPECT_NE(f.reason, u"");

  // Neither of these two images contains </x>: a self-closing root does not count as the end of
  // the XML part.
  ASSERT_EQ(ByBin("<x/>APPDATA", 1), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NO_BOUNDARY);
  ASSERT_EQ(ByBin("<x><y/>APPDATA", 1), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NO_BOUNDARY);

  // Sizes are refused before a byte is read.
  const uint8_t byte = '<';
  uint32_t code = 99;
  // Only one byte really exists, so reading by the stated size would run past it. The refused
  // sizes differ by kind of load: 2^32 for an image here, 2^31 for plain XML below.
  ASSERT_EQ(CreateDocByBin(&byte, 0x100000000ull, 1, &code), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_TOO_LARGE);
  ASSERT_EQ(CreateDocByBin(&byte, 0x80000000ull, 0, &code), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_TOO_LARGE);

  ASSERT_EQ(CreateDocByBin(nullptr, 0, 0, &code), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_ARGUMENT);
  ASSERT_EQ(CreateDocByFile(nullptr, &code), nullptr);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_ARGUMENT);

  HTVXDOC image = ByBin("<cmd></cmd>APPDATA", 1);
  ASSERT_NE(image, nullptr);
  ExpectClear(TVX_LAST_LOAD);
  DeleteDoc(image);
}

TEST_F(ExtFailureTest, TraverserDocumentsKeepTheXmlLoadsReasonForAFile) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  const std::u16string missing = Path16(dir_.Path("missing.xml"));
  EXPECT_NE(xpCreateDoc(&doc, &root, missing.c_str(), nullptr, 0, nullptr), RC_OK);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_FOUND);

  // A file may be plain XML or an image. This one is neither, and the slot must keep the tag
  // mismatch found by the XML load and not a message about dividing an image.
  const std::u16string bad = Path16(dir_.Write("bad.xml", "<cmd><a></b></cmd>"));
  EXPECT_NE(xpCreateDoc(&doc, &root, bad.c_str(), nullptr, 0, nullptr), RC_OK);
  Failure f = Last(TVX_LAST_LOAD);
  EXPECT_EQ(f.info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  EXPECT_EQ(Utf8(f.reason), "Opening and ending tag mismatch: a line 1 and b");

  // Bytes in memory are reported as a truncated image, in contrast to the file above.
  const std::string truncated = "<cmd><a>";
  EXPECT_NE(xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(truncated.data()),
                        truncated.size(), nullptr),
            RC_OK);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_TRUNCATED);
  EXPECT_EQ(xpCreateDoc(nullptr, &root, nullptr, nullptr, 0, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_ARGUMENT);

  // The bytes 1 and 2 are not allowed in XML, so success here means the file was taken as an
  // image. It also has to wipe the failure left by the refused call before it.
  const std::u16string image = Path16(dir_.Write("image.img", "<cmd></cmd>\x01\x02"));
  ASSERT_EQ(xpCreateDoc(&doc, &root, image.c_str(), nullptr, 0, nullptr), RC_OK);
  ExpectClear(TVX_LAST_LOAD);
  xpCloseDoc(doc);
}

TEST_F(ExtFailureTest, XPathFailuresTellThePositionInTheExpression) {
  HTVXDOC doc = ByBin("<r xmlns:p='urn:p'><a>1</a></r>", 0);
  ASSERT_NE(doc, nullptr);
  // Positions count from 1 and may lie one past the end: "1 +" has three units and fails at 4,
  // "//a[" has four and fails at 5.
  struct Case {
    const char16_t* xpath;
    uint64_t position;  // 0: none
  } cases[] = {
      {u"1 +", 4},
      {u"//a[", 5},
      {u"'\u00E9\U0001F600' ! 1", 7},  // UTF-16 units: quote, é, two for U+1F600, quote, space
      {u"//p:a", 0},                    // an undeclared prefix is found while evaluating
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.xpath));
    EXPECT_EQ(Select(doc, c.xpath), RC_FAILED);
    const Failure f = Last(TVX_LAST_XPATH);
    EXPECT_EQ(f.info.kind, TVX_FAILURE_XPATH);
    // The position is delivered in the column field, and line stays 0 because an expression has no
    // lines.
    EXPECT_EQ(f.info.column, c.position);
    EXPECT_EQ(f.info.line, 0u);
    EXPECT_GT(static_cast<uint32_t>(f.info.code), 0xC00CE000u);
    EXPECT_NE(f.reason, u"");
  }
  EXPECT_EQ(Select(doc, u"count(//a)"), RC_FAILED);
  EXPECT_EQ(Utf8(Last(TVX_LAST_XPATH).reason), "The expression does not give a node set.");

  // Finding nothing is not a failure: the return code differs from RC_OK, but the slot is cleared
  // all the same.
  EXPECT_EQ(Select(doc, u"//none"), RC_NO_MATCH);
  ExpectClear(TVX_LAST_XPATH);
  EXPECT_EQ(Select(doc, u"1 +"), RC_FAILED);
  EXPECT_EQ(Select(doc, u"//a"), RC_OK);
  ExpectClear(TVX_LAST_XPATH);
  EXPECT_EQ(Select(doc, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_ARGUMENT);

  HTVXRESULT r = nullptr;
  EXPECT_EQ(TvxEvaluate(doc, nullptr, u"count(//a", nullptr, &r), RC_FAILED);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.column, 10u);
  EXPECT_EQ(Utf8(Last(TVX_LAST_XPATH).reason), "Invalid expression");
  // Malformed namespace declarations count as an XPath failure and not as a bad argument, unlike
  // the null expression above.
  EXPECT_EQ(TvxEvaluate(doc, nullptr, u"1", u"xmlns:p", &r), RC_FAILED);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_XPATH);
  ASSERT_EQ(TvxEvaluate(doc, nullptr, u"count(//p:a)", u"xmlns:p='urn:p'", &r), RC_OK);
  ExpectClear(TVX_LAST_XPATH);
  TvxFreeResult(r);

  // A load does not touch the XPath slot, nor a selection the load slot.
  EXPECT_EQ(Select(doc, u"1 +"), RC_FAILED);
  // Both directions are checked: a successful load leaves the failed selection in place, then a
  // successful selection leaves the failed load in place.
  HTVXDOC other = ByBin("<o/>", 0);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_XPATH);
  ASSERT_EQ(ByBin("<o>", 0), nullptr);
  EXPECT_EQ(Select(doc, u"//a"), RC_OK);
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  DeleteDoc(other);
  DeleteDoc(doc);
}

TEST_F(ExtFailureTest, TraverserSelectionsFillTheXPathSlotAndAttributeLookupsLeaveIt) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  ASSERT_NO_FATAL_FAILURE(CreateTraverserDoc("<cmd a='1'><e/></cmd>", &doc, &root));
  EXPECT_EQ(xpGetChild(root, u"e["), nullptr);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_XPATH);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.column, 3u);
  // The lookup succeeds and would clear the slot if it were treated as the caller's own selection;
  // the failure from "e[" must still be there.
  EXPECT_NE(xpGetAttribute(root, u"a"), nullptr);  // a selection on the caller's behalf
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_XPATH);
  EXPECT_NE(xpGetChild(root, u"e"), nullptr);
  ExpectClear(TVX_LAST_XPATH);
  EXPECT_EQ(xpXPathSelectNodes(root, u"p:e", u"xmlns:p="), nullptr);
  EXPECT_EQ(Utf8(Last(TVX_LAST_XPATH).reason), "The namespace declarations are malformed.");
  // A null result stands for both no match and failure, so only the slot tells the two apart.
  EXPECT_EQ(xpXPathSelectNodes(root, u"none", nullptr), nullptr);  // no hit
  ExpectClear(TVX_LAST_XPATH);
  EXPECT_EQ(xpXPathSelectNodes(nullptr, u"e", nullptr), nullptr);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_ARGUMENT);
  xpCloseDoc(doc);
}

TEST_F(ExtFailureTest, EachThreadHasItsOwnSlots) {
  ASSERT_EQ(ByBin("<a>", 0), nullptr);
  HTVXDOC doc = ByBin("<a/>", 0);
  ASSERT_NE(doc, nullptr);
  // The load must fail again here, because creating doc has just cleared the load slot.
  ASSERT_EQ(ByBin("<a>", 0), nullptr);
  EXPECT_EQ(Select(doc, u"1 +"), RC_FAILED);
  // The new thread starts with clear slots although this one has both filled, and its own
  // NOT_FOUND must not replace what this thread sees after the join.
  std::thread other([&] {
    ExpectClear(TVX_LAST_LOAD);
    ExpectClear(TVX_LAST_XPATH);
    ASSERT_EQ(ByFile(dir_.Path("missing.xml")), nullptr);
    EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_FOUND);
  });
  other.join();
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  EXPECT_EQ(Last(TVX_LAST_XPATH).info.kind, TVX_FAILURE_XPATH);
  DeleteDoc(doc);
}

TEST_F(ExtFailureTest, TheQueryChecksItsArgumentsAndKeepsAShortBufferUntouched) {
  ASSERT_EQ(ByBin("<a>", 0), nullptr);
  // The failed load has written records, which would upset the checks below that expect exactly
  // one.
  ClearRecords();
  uint32_t code = 99;
  EXPECT_EQ(TvxGetLastFailure(0, nullptr, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetLastFailure(3, nullptr, nullptr, 0, &code), 0u);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxGetLastFailure(TVX_LAST_LOAD, nullptr, nullptr, 0, nullptr), 0u);
  ExpectOneArgumentRecord();
  TVCHAR buf[2] = {u'#', u'#'};
  // The info pointer may be null. The returned length tells the caller what is needed, and the
  // buffer keeps its '#' because a partial reason is not written.
  const uint64_t length = TvxGetLastFailure(TVX_LAST_LOAD, nullptr, buf, 2, &code);
  EXPECT_GT(length, 1u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(buf[0], u'#');
  // Asking changes nothing.
  EXPECT_EQ(Last(TVX_LAST_LOAD).info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  // A buffer that is too short is an ordinary answer and leaves no record, unlike the refused
  // arguments above.
  ExpectNoRecord();
}

}  // namespace
}  // namespace tvx::test
