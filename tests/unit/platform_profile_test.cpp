// The INI reader with the profile rules, and the file-backed HKLM hive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/environment.h"
#include "platform/hklm_registry.h"
#include "platform/ini_profile.h"
#include "tests/support/capture.h"

namespace tvx::platform {
namespace {

using test::U16;
using test::Utf8;

IniDocument Parse(const std::string& text) {
  IniDocument doc;
  doc.Parse(text);
  return doc;
}

std::string Read(const IniDocument* doc, const char* section, const char* key,
                 const char* def = "<def>", size_t capacity = 260) {
  char16_t out[300];
  ReadProfileString(doc, U16(section).c_str(), U16(key).c_str(), U16(def).c_str(), out, capacity);
  return Utf8(out);
}

TEST(IniProfile, StringReadsFollowTheProfileRules) {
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
  EXPECT_EQ(Read(&doc, "logging", "missing", "abcdef", 3), "ab");
}

TEST(IniProfile, IntegerReadsLikeGetPrivateProfileInt) {
  IniDocument doc = Parse(
      "[s]\nplain=1024\nspaced=  77\nsigned=-1\ntrailing=12abc\ntext=abc\nempty=\n"
      "big=4294967297\n");
  const struct {
    const char* key;
    uint32_t want;
  } cases[] = {{"plain", 1024},      {"spaced", 77}, {"signed", 4294967295u}, {"trailing", 12},
               {"text", 0},          {"empty", 0},   {"big", 1},              {"missing", 9}};
  for (const auto& c : cases) EXPECT_EQ(ReadProfileInt(&doc, u"s", U16(c.key).c_str(), 9), c.want) << c.key;
}

TEST(IniProfile, EncodingsAndBinaryInput) {
  IniDocument bom = Parse("\xEF\xBB\xBF[s]\nk=caf\xC3\xA9\n");
  EXPECT_EQ(Read(&bom, "s", "k"), "caf\xC3\xA9");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[s]\r\nk=v16\r\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  IniDocument wide = Parse(utf16);
  EXPECT_EQ(Read(&wide, "s", "k"), "v16");
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));
  IniDocument junk = Parse(binary);  // must not crash; gives whatever it gives
  (void)Read(&junk, "logging", "path");
  IniDocument empty = Parse("");
  EXPECT_EQ(Read(&empty, "logging", "path"), "<def>");
}

class HklmHive : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = "/tmp/tvx_hklm_" + std::to_string(::getpid()) + ".ini";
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
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Broken", v));
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Missing", v));
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Other", u"Location", v));
  ::setenv("ZYRKAL_HKLM_FILE", "/nonexistent/hklm.ini", 1);
  EXPECT_FALSE(ReadHklmValue(u"SOFTWARE\\Zyrkal\\Logger", u"Location", v));
}

TEST(Environment, TempDirectoryAndValues) {
  const char* saved = ::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  char16_t out[260];
  ::setenv("TMPDIR", "/var/custom", 1);
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), "/var/custom");
  ::setenv("TMPDIR", "", 1);
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), "/tmp");
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(GetTempDirectory(out, 260));
  EXPECT_EQ(Utf8(out), "/tmp");
  if (saved) ::setenv("TMPDIR", keep.c_str(), 1);

  ::setenv("TVX_ENV_VALUE", "v\xC3\xA9", 1);
  std::u16string value;
  EXPECT_TRUE(GetEnvironmentValue(u"TVX_ENV_VALUE", value));
  EXPECT_EQ(value, u"v\u00e9");
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 3), 2);
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 2), -2);
  ::unsetenv("TVX_ENV_VALUE");
  EXPECT_FALSE(GetEnvironmentValue(u"TVX_ENV_VALUE", value));
  EXPECT_EQ(GetEnvironmentValue(u"TVX_ENV_VALUE", out, 260), -1);
}

}  // namespace
}  // namespace tvx::platform
