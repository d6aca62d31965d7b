// razerer.ini read by the system's profile functions: the log dispatch's
// "logging" settings with their widths, the case rules and the defaults of
// missing keys, as the records' configuration shows them; and the INI
// document itself, which reads the file anew on every read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "logging/log.h"
#include "logging/logger_config.h"
#include "platform/ini_profile.h"
#include "platform/module_path.h"
#include "tests/support/capture.h"

namespace {

using tvx::test::Utf8;
namespace p = tvx::platform;

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Writes `bytes` to `path` and gives the file a last-write time of its own,
// far enough in the past: a rewrite within the clock's granularity would
// otherwise look unchanged to the system's profile cache.
void WriteIniFile(const std::wstring& path, const std::string& bytes) {
  FILE* f = ::_wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
  static uint64_t stamp = 132223104000000000ull;  // 2020-01-01, in 100 ns steps
  stamp += 10000000ull;
  const FILETIME written{static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &written));
  ::CloseHandle(h);
}

// UTF-16LE with its byte-order mark, the Unicode form the profile functions read.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::wstring TempDir() {
  wchar_t temp[MAX_PATH];
  EXPECT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  return temp;
}

struct Settings {
  std::u16string path, appId, fieldSep, recordSep, level;
  uint64_t maxsize = 0;
  uint32_t rotation = 0;
};

class ProfileDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t exe[MAX_PATH];
    ASSERT_TRUE(p::GetExecutablePath(exe, MAX_PATH));
    std::wstring dir = W(exe);
    dir.resize(dir.find_last_of(L'\\'));
    ini_ = dir + L"\\razerer.ini";
    ::DeleteFileW(ini_.c_str());
    base_ = TempDir() + L"tvx_profile_" + std::to_wstring(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"OBRIX_KT_DIZIRAVO_COMLIB_LOGGING", nullptr);
    ::SetEnvironmentVariableW(L"TVX_LOG_BASE", base_.c_str());
    tvx::test::ClearRecords();
  }
  void TearDown() override {
    ::DeleteFileW(ini_.c_str());
    ::SetEnvironmentVariableW(L"TVX_LOG_BASE", nullptr);
    tvx::test::ClearRecords();
  }

  // Writes one record; answers its configuration, or nothing when it was lost.
  std::optional<Settings> LogOne() {
    tvx::test::ClearRecords();
    tvx::log::WriteLog("tarvex/tarvex", 42, tvx::log::LOG_ERROR, 0, u"probe %d", 1);
    const auto records = tvx::test::TakeRecords();
    if (records.size() != 1 || records[0].config.size() != sizeof(tvx::log::LoggerConfig))
      return std::nullopt;
    tvx::log::LoggerConfig c;
    std::memcpy(&c, records[0].config.data(), sizeof c);
    return Settings{c.path, c.AppId, c.FieldSep, c.RecordSep, c.level, c.maxsize, c.rotation};
  }

  std::wstring ini_, base_;
};

TEST_F(ProfileDispatch, LoggingSectionReachesTheRecordsConfiguration) {
  const std::u16string defaultPath = U(TempDir()) + u"obrix_kt_diziravo_comlib.log";
  const std::u16string longPath = u"C:\\" + std::u16string(300, u'p');
  struct Case {
    const char* name;
    std::string ini;
    Settings want;
  };
  const Case cases[] = {
      {"every key",
       "[logging]\r\nlevel=ewi\r\nAppId=tool-7\r\npath=%TVX_LOG_BASE%\\x\\..\\app.log\r\n"
       "maxsize=1000\r\nrotation=5\r\nFieldSep=abc\r\nRecordSep=;\r\n",
       {U(base_) + u"\\app.log", u"tool-7", u"ab", u";", u"ewi", 1000, 5}},
      {"keys and section in other letter cases",
       "[LOGGING]\r\nLEVEL=wi\r\nappid=Tool\r\nPath=C:\\logs\\..\\app.log\r\nMAXSIZE=2048\r\n"
       "Rotation=3\r\nfieldsep=|\r\nRECORDSEP=#\r\n",
       {u"C:\\app.log", u"Tool", u"|", u"#", u"wi", 2048, 3}},
      {"missing keys keep their defaults", "[logging]\r\nAppId=only\r\n",
       {defaultPath, u"only", u"", u"", u"e", 26214400, 2}},
      {"keys of another section count for nothing", "[other]\r\nlevel=w\r\nAppId=x\r\n",
       {defaultPath, u"", u"", u"", u"e", 26214400, 2}},
      {"values cut to the widths read",
       "[logging]\r\nlevel=" + std::string(70, 'l') + "\r\nAppId=" + std::string(130, 'a') +
           "\r\npath=" + Utf8(longPath) +
           "\r\nmaxsize=4096 bytes\r\nrotation=7\r\nFieldSep=abc\r\nRecordSep=xyz\r\n",
       {longPath.substr(0, 259), std::u16string(127, u'a'), u"ab", u"xy",
        std::u16string(63, u'l'), 4096, 7}},
      {"a UTF-16 file with non-ASCII text",
       Utf16Bytes(u"[logging]\r\nlevel=ewi\r\nAppId=tool-\u00e4\u00df\u4e2d\r\n"),
       {defaultPath, u"tool-\u00e4\u00df\u4e2d", u"", u"", u"ewi", 26214400, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIniFile(ini_, c.ini);
    const auto got = LogOne();
    ASSERT_TRUE(got);
    EXPECT_EQ(Utf8(got->path), Utf8(c.want.path));
    EXPECT_EQ(Utf8(got->level), Utf8(c.want.level));
    EXPECT_EQ(Utf8(got->appId), Utf8(c.want.appId));
    EXPECT_EQ(Utf8(got->fieldSep), Utf8(c.want.fieldSep));
    EXPECT_EQ(Utf8(got->recordSep), Utf8(c.want.recordSep));
    EXPECT_EQ(got->maxsize, c.want.maxsize);
    EXPECT_EQ(got->rotation, c.want.rotation);
  }
  // The file removed: every field back at its default.
  ASSERT_TRUE(::DeleteFileW(ini_.c_str()));
  const auto got = LogOne();
  ASSERT_TRUE(got);
  EXPECT_EQ(Utf8(got->path), Utf8(defaultPath));
  EXPECT_EQ(Utf8(got->appId), "");
  EXPECT_EQ(got->maxsize, 26214400u);
}

// An INI document loaded from a file names the file and holds no text of
// its own: each read asks the system, so a rewritten file is seen at once.
TEST(SystemProfile, EveryReadOfAFileDocumentAsksTheFile) {
  const std::wstring dir =
      TempDir() + L"tvx_\u00e4\u4e2d_" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring path = dir + L"\\razerer.ini";
  WriteIniFile(path, "[logging]\r\nlevel=w\r\nrotation=4\r\n");
  p::IniDocument doc;
  ASSERT_TRUE(p::LoadIniFile(U(path).c_str(), doc));
  EXPECT_EQ(doc.File(), U(path));

  auto level = [&doc] {
    char16_t out[64];
    p::ReadProfileString(&doc, u"logging", u"level", u"e", out, 64);
    return Utf8(out);
  };
  EXPECT_EQ(level(), "w");
  EXPECT_EQ(p::ReadProfileInt(&doc, u"logging", u"rotation", 2), 4u);
  EXPECT_FALSE(p::ProfileValueContains(&doc, u"logging", u"level", u'%', 259));

  WriteIniFile(path, "[logging]\r\nlevel=%X%\r\n");
  EXPECT_EQ(level(), "%X%");
  EXPECT_TRUE(p::ProfileValueContains(&doc, u"logging", u"level", u'%', 259));
  EXPECT_FALSE(p::ProfileValueContains(&doc, u"logging", u"level", u'%', 0));
  EXPECT_EQ(p::ReadProfileInt(&doc, u"logging", u"rotation", 2), 2u);

  ASSERT_TRUE(::DeleteFileW(path.c_str()));
  EXPECT_EQ(level(), "e");
  EXPECT_FALSE(p::ProfileValueContains(&doc, u"logging", u"level", u'%', 259));
  ::RemoveDirectoryW(dir.c_str());
}

}  // namespace
