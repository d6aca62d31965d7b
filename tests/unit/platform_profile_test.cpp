// The INI reader with the profile rules, and the file-backed HKLM hive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/environment.h"
#include "platform/hklm_registry.h"
#include "platform/ini_profile.h"
#include "tests/support/capture.h"

namespace tvx::platform {
namespace {

using test::U16;
using test::Utf8;

// These tests cover INI parsing, typed values read from an HKLM file, and the environment and
// temporary directory functions. Parse turns bytes in memory into an IniDocument, and Read fetches
// a value from it as UTF-8. The HklmHive fixture works on a real file instead, which the reader
// finds through ZYRKAL_HKLM_FILE. The environment tests change process-wide variables and create
// real folders under /tmp, so their set-up and clean-up steps must stay paired.
IniDocument Parse(const std::string& text) {
  IniDocument doc;
  doc.Parse(text);
  return doc;
}

// The capacity goes to ReadProfileString apart from the real array size so that a test can force a
// cut; it must not exceed the 300 units of the array. The default "<def>" differs from an empty
// string, which lets a missing key be told from an empty value.
std::string Read(const IniDocument* doc, const char* section, const char* key,
                 const char* def = "<def>", size_t capacity = 260) {
  char16_t out[300];
  ReadProfileString(doc, U16(section).c_str(), U16(key).c_str(), U16(def).c_str(), out, capacity);
  return Utf8(out);
}

TEST(IniProfile, StringReadsFollowTheProfileRules) {
  // A key above the first header belongs to no section, the first of two equal keys wins whatever
  // its case, and a second section of the same name is not merged. Blanks around a value and the
  // quotes enclosing it are dropped.
  IniDocument doc = Parse(
      "; comment\r\n"
      "top=ignored\n"
      "[Logging]\r\n"
      "  Level = ewi  \r\n"
      "path=\"/quoted path/x.log\"\n"
      "empty=\n"
      "dup=first\n"
      "DUP=second\n"
      "no equals sign\n"
      "[logging]\n"
      "late=not seen, only the first section of a name counts\n"
      "[other]\n"
      "level=other\n");
  const struct {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"logging", "level", "ewi"},  {"LOGGING", "LEVEL", "ewi"},
      {"logging", "path", "/quoted path/x.log"},
      {"logging", "empty", ""},     {"logging", "dup", "first"},
      {"logging", "late", "<def>"}, {"logging", "missing", "<def>"},
      {"missing", "level", "<def>"}, {"other", "level", "other"},
      {"logging", "top", "<def>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(&doc, c.section, c.key), c.want) << c.key;
  EXPECT_EQ(Read(nullptr, "logging", "level"), "<def>");  // no file
  EXPECT_EQ(Read(&doc, "logging", "level", "", 3), "ew");  // cut to the width read
  // The capacity includes the NUL, so 3 leaves two characters, and a default is cut in the same
  // way as a stored value.
  EXPECT_EQ(Read(&doc, "logging", "missing", "abcdef", 3), "ab");
}

TEST(IniProfile, IntegerReadsLikeGetPrivateProfileInt) {
  IniDocument doc = Parse(
      "[s]\nplain=1024\nspaced=  77\nsigned=-1\ntrailing=12abc\ntext=abc\nempty=\n"
      "big=4294967297\n");
  // The fallback 9 is for a missing key alone; a key that is there without digits gives 0. Values
  // wrap at 32 bits: -1 reads as 4294967295, and 4294967297, which is 2^32 + 1, reads as 1.
  const struct {
    const char* key;
    uint32_t want;
  } cases[] = {{"plain", 1024},      {"spaced", 77}, {"signed", 4294967295u}, {"trailing", 12},
               {"text", 0},          {"empty", 0},   {"big", 1},              {"missing", 9}};
  for (const auto& c : cases) EXPECT_EQ(ReadProfileInt(&doc, u"s", U16(c.key).c_str(), 9), c.want) << c.key;
}

TEST(IniProfile, EncodingsAndBinaryInput) {
  // The byte order mark stands right before the section header, so it has to be skipped for "[s]"
  // to be found.
  IniDocument bom = Parse("\xEF\xBB\xBF[s]\nk=caf\xC3\xA9\n");
  EXPECT_EQ(Read(&bom, "s", "k"), "caf\xC3\xA9");
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character becomes its byte and a zero byte, which is UTF-16 in little-endian order,
  // matching the mark in front.
  for (char c : std::string("[s]\r\nk=v16\r\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  IniDocument wide = Parse(utf16);
  EXPECT_EQ(Read(&wide, "s", "k"), "v16");
  std::string binary;
  // As 131 is odd, the product runs through all 256 byte values before it repeats, so the junk
  // holds NULs, line breaks and brackets and is the same on every run.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));
  IniDocument junk = Parse(binary);  // must not crash; gives whatever it gives
  (void)Read(&junk, "logging", "path");
  IniDocument empty = Parse("");
  EXPECT_EQ(Read(&empty, "logging", "path"), "<def>");
}

class HklmHive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from sharing a file.
    path_ = "/tmp/tvx_hklm_" + std::to_string(::getpid()) + ".ini";
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a test reads it.
    std::ofstream(path_) << "[SOFTWARE\\Zyrkal\\Logger]\n"
                            "Location=REG_SZ:/opt/zyrkal/lib\n"
                            "Expand=REG_EXPAND_SZ:%HOME%/lib\n"
                            "Broken=no type here\n";
    ::setenv("ZYRKAL_HKLM_FILE", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZYRKAL_HKLM_FILE");
    ::unlink(path_.c_str());
  }
  std::string path_;
};

TEST_F(HklmHive, ValuesAreReadWithTheirType) {
  RegistryValue v;
  ASSERT_TRUE(ReadHklmValue(u"software/zyrkal/logger", u"location", v));  // any case, either slash
  EXPECT_EQ(Utf8(v.type), "REG_SZ");
  EXPECT_EQ(Utf8(v.data), "/opt/zyrkal/lib");
  ASSERT_TRUE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Expand", v));
  EXPECT_EQ(Utf8(v.type), "REG_EXPAND_SZ");
  EXPECT_EQ(Utf8(v.data), "%HOME%/lib");  // not expanded
  // The entry exists but has no type in front of a colon, and the read fails instead of returning
  // an untyped value.
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Broken", v));
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Missing", v));
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Other", u"Location", v));
  ::setenv("ZYRKAL_HKLM_FILE", "/nonexistent/hklm.ini", 1);
  // The same value was found above, so this failure shows that the variable is looked up at each
  // read and no earlier hive is reused.
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Location", v));
}

#ifndef _WIN32
// The user's directory under a shared folder is used only when it is this
// user's alone: not a link, not another user's, not open to others.
TEST(Environment, UserDirectoryThatAnotherUserPlantedIsRefused) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/tvx-userdir-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  const std::string own = base + "/zyrkal-" + std::to_string(::geteuid());
  const std::string elsewhere = base + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  const struct {
    const char* what;
    std::function<void()> plant;
    bool usable;
  } cases[] = {
      {"missing: made 0700", [] {}, true},
      {"symbolic link to a folder of the user", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), own.c_str()), 0); }, false},
      {"open to the group and others", [&] { ASSERT_EQ(::mkdir(own.c_str(), 0700), 0); ::chmod(own.c_str(), 0755); }, false},
      {"a regular file", [&] { std::ofstream(own) << "x"; }, false},
      {"another user's folder",
       [&] {
         ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
         // Without root the folder stays the user's own with mode 0700, so the row then expects it
         // to be accepted.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
         }
       },
       ::geteuid() != 0},  // only root can plant a folder of someone else here
  };
  // Each case must begin with the path gone. Unlink removes a link or a file and rmdir an empty
  // folder; the call that does not fit fails without effect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(own.c_str());
    ::rmdir(own.c_str());
    c.plant();
    // The buffer starts with text in it, so the empty string expected after a refusal proves that
    // the function clears it.
    char16_t out[260] = {u'x', 0};
    EXPECT_EQ(GetUserDirectoryUnder(base.c_str(), out, 260), c.usable);
    EXPECT_EQ(Utf8(out), c.usable ? own : "");
    if (c.usable) {
      // lstat looks at the entry itself, where stat would follow a link.
      struct stat st {};
      ASSERT_EQ(::lstat(own.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
  ::unlink(own.c_str());
  ::rmdir(own.c_str());
  ::rmdir(elsewhere.c_str());
  ::rmdir(base.c_str());
}

#endif  // _WIN32

TEST(Environment, TempDirectoryAndValues) {
  const char* saved = ::getenv("TMPDIR");
  // The value is copied because a later setenv may invalidate the pointer from getenv; afterwards
  // the pointer only tells whether the variable was set.
  std::string keep = saved ? saved : "";
  char16_t out[260];
  ::setenv("TMPDIR", "/var/custom", 1);
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), "/var/custom");
#ifndef _WIN32
  // Unset or empty: the user's own directory under /tmp.
  const std::string own = "/tmp/zyrkal-" + std::to_string(::geteuid());
  ::setenv("TMPDIR", "", 1);
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), own);
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), own);
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
#endif
  if (saved) ::setenv("TMPDIR", keep.c_str(), 1);

  ::setenv("TVX_ENV_VALUE", "v\xC3\xA9", 1);
  std::u16string value;
  EXPECT_TRUE(GetEnvironmentValue(u"TVX_ENV_VALUE", value));
  EXPECT_EQ(value, u"v\u00e9");
  // The value is three bytes in UTF-8 but two UTF-16 units, so a capacity of 3 just holds it with
  // its NUL and 2 does not. Too little room gives -2, an unset variable -1.
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 3), 2);
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 2), -2);
  ::unsetenv("TVX_ENV_VALUE");
  EXPECT_FALSE(GetEnvironmentValue(u"TVX_ENV_VALUE", value));
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 260), -1);
}

}  // namespace
}  // namespace tvx::platform
