// Lexical path operations and %NAME% expansion.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/expand_env.h"
#include "platform/path_ops.h"
#include "tests/support/capture.h"

namespace tvx::platform {
namespace {

using test::U16;
using test::Utf8;

// The tests pass UTF-8 case text through U16, let the function under test write to a local UTF-16
// array, and bring the result back with Utf8 for comparison. Simplify does this for PathSimplify
// and turns a failed call into "<fail>", so its tables can hold plain strings. The path cases work
// on text alone and need no real folders. The expansion test sets process-wide environment
// variables first and unsets them at its end.
std::string Simplify(const char* in, size_t capacity = 260) {
  char16_t out[8192];
  std::u16string text = U16(in);
  return PathSimplify(out, capacity, text.c_str()) ? Utf8(out) : "<fail>";
}

TEST(PathOps, SimplifyResolvesDotStepsLexically) {
  // A ".." at the root has nothing to remove and is dropped, while a relative path keeps it. In
  // "a/../../b" the first ".." cancels "a" and the second stays, giving "../b".
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"/logs/../app.log", "/app.log"},
      {"/a/./b/./c", "/a/b/c"},
      {"/a/b/../../c", "/c"},
      {"/..", "/"},
      {"/../x", "/x"},
      {"//a///b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"a/../../b", "../b"},
      {"../../x", "../../x"},
      {"./x", "x"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Simplify(c.in), c.want) << c.in;
  EXPECT_EQ(Simplify("/abcdef", 7), "<fail>");  // needs 8 units with the NUL
  EXPECT_EQ(Simplify("/abcdef", 8), "/abcdef");
}

TEST(PathOps, RemoveFileSpecAppendCombine) {
  const struct {
    const char* in;
    const char* want;
    bool ok;
  } removes[] = {
      {"/a/b/c.txt", "/a/b", true}, {"/a", "/", true}, {"/a/b/", "/a", true},
      {"name", "", true},          {"/", "/", false}, {"", "", false},
  };
  // The result tells whether anything was cut, not whether text is left: "name" becomes empty and
  // succeeds, while "/" stays whole and fails. A trailing slash counts as the cut, so "/a/b/"
  // gives "/a/b".
  for (const auto& c : removes) {
    char16_t buf[64];
    CopyText(buf, 64, U16(c.in).c_str());
    EXPECT_EQ(PathRemoveFileSpec(buf), c.ok) << c.in;
    EXPECT_EQ(Utf8(buf), c.want) << c.in;
  }

  const struct {
    const char* dir;
    const char* file;
    const char* append;
    const char* combine;
  } joins[] = {
      {"/tmp", "x.log", "/tmp/x.log", "/tmp/x.log"},
      {"/tmp/", "x.log", "/tmp/x.log", "/tmp/x.log"},
      {"/tmp", "/abs/x.log", "/tmp/abs/x.log", "/abs/x.log"},
      {"/base/dir", "../sub", "/base/dir/../sub", "/base/sub"},
      {"/base", "", "/base", "/base"},
  };
  // PathAppend joins in place and leaves ".." steps alone; PathCombine writes to another buffer
  // and resolves them. An absolute file name is joined by the first but replaces the directory in
  // the second.
  for (const auto& c : joins) {
    char16_t buf[64];
    CopyText(buf, 64, U16(c.dir).c_str());
    ASSERT_TRUE(PathAppend(buf, 64, U16(c.file).c_str()));
    EXPECT_EQ(Utf8(buf), c.append) << c.dir << " + " << c.file;
    char16_t out[64];
    ASSERT_TRUE(PathCombine(out, 64, U16(c.dir).c_str(), U16(c.file).c_str()));
    EXPECT_EQ(Utf8(out), c.combine) << c.dir << " + " << c.file;
  }
  // The joined "/tmp/long.log" needs 13 units and a NUL, 14 in all, against a capacity of 8.
  char16_t small[8] = u"/tmp";
  EXPECT_FALSE(PathAppend(small, 8, u"long.log"));
  EXPECT_EQ(Utf8(small), "/tmp");  // untouched on failure
}

TEST(PathOps, FileSpecNameAndExtension) {
  EXPECT_TRUE(PathIsFileSpec(u"my.log"));
  EXPECT_TRUE(PathIsFileSpec(u""));
  EXPECT_FALSE(PathIsFileSpec(u"x/my.log"));
  EXPECT_FALSE(PathIsFileSpec(u"/my.log"));
  EXPECT_EQ(Utf8(PathFindFileName(u"/usr/bin/tool.exe")), "tool.exe");
  // Just the last dot of the last component starts an extension, so a dot in a folder name or at
  // the start of a file name removes nothing.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {{"/usr/bin/tool.exe", "/usr/bin/tool"}, {"tool.tar.gz", "tool.tar"},
               {"/a.b/tool", "/a.b/tool"},             {".hidden", ".hidden"}};
  for (const auto& c : cases) {
    char16_t buf[64];
    CopyText(buf, 64, U16(c.in).c_str());
    PathRemoveExtension(buf);
    EXPECT_EQ(Utf8(buf), c.want) << c.in;
  }
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Tool", u"tOOL"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"tool", u"tools"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00e9", u"\u00c9"));  // ASCII letters only
}

TEST(ExpandEnv, ReferencesAreReplacedAndUnknownNamesStay) {
  ::setenv("TVX_EXPAND_A", "/var/tmp", 1);
  ::setenv("TVX_EXPAND_EMPTY", "", 1);
  ::unsetenv("TVX_EXPAND_MISSING");
  // An unknown name gives back its closing percent sign, which may then open the next reference.
  // That is why the row with two names keeps "%TVX_EXPAND_MISSING" without its second sign and
  // still expands what follows.
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"%TVX_EXPAND_A%/app.log", "/var/tmp/app.log"},
      {"%tvx_expand_a%", "%tvx_expand_a%"},  // names are case-sensitive on Linux
      {"[%TVX_EXPAND_EMPTY%]", "[]"},
      {"%TVX_EXPAND_MISSING%/x", "%TVX_EXPAND_MISSING%/x"},
      {"%TVX_EXPAND_MISSING%TVX_EXPAND_A%", "%TVX_EXPAND_MISSING/var/tmp"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"no refs", "no refs"},
  };
  for (const auto& c : cases) {
    char16_t out[260];
    ASSERT_TRUE(ExpandEnvironmentReferences(U16(c.in).c_str(), out, 260)) << c.in;
    EXPECT_EQ(Utf8(out), c.want) << c.in;
  }
  // At 300 characters the value cannot fit the 260 units of the buffer, and the call must fail
  // rather than cut it.
  std::string longValue(300, 'v');
  ::setenv("TVX_EXPAND_LONG", longValue.c_str(), 1);
  char16_t out[260];
  EXPECT_FALSE(ExpandEnvironmentReferences(u"%TVX_EXPAND_LONG%", out, 260));
  ::unsetenv("TVX_EXPAND_A");
  ::unsetenv("TVX_EXPAND_EMPTY");
  ::unsetenv("TVX_EXPAND_LONG");
}

}  // namespace
}  // namespace tvx::platform
