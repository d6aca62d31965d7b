// The Windows platform layer: the registry under HKEY_LOCAL_MACHINE, drive
// letter paths through the shell path functions, %TEMP% expansion, wide
// (non-ASCII) file names, and the logger location read through the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "logging/logger_location.h"
#include "platform/environment.h"
#include "platform/expand_env.h"
#include "platform/files.h"
#include "platform/hklm_registry.h"
#include "platform/path_ops.h"
#include "tests/support/capture.h"

namespace {

using tvx::test::Utf8;
namespace p = tvx::platform;

// Works without a copy because wchar_t is 16 bits wide on Windows, like char16_t; the result lives
// only as long as the string behind it. U below does copy.
const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// A scratch key below HKLM\Software, removed afterwards.
class RegistryKey : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = u"Software\\TarvexTest\\" + U(std::to_wstring(::GetCurrentProcessId()));
    // Creating a key under HKEY_LOCAL_MACHINE normally needs an elevated process; without the
    // rights this assertion fails and the test body is not run.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(path_.c_str()), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\TarvexTest");
  }
  void Set(const wchar_t* name, DWORD type, const std::wstring& text) {
    // The size is in bytes and includes the terminating null: "C:\tools" has 8 characters, so (8 +
    // 1) * 2 = 18 bytes are stored.
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  std::u16string path_;
  // Open from SetUp to TearDown; Set and the tests write their values through it.
  HKEY key_ = nullptr;
};

TEST_F(RegistryKey, ValuesKeepTheirTypeAndText) {
  Set(L"plain", REG_SZ, L"C:\\tools\\logger");
  Set(L"expand", REG_EXPAND_SZ, L"%TEMP%\\logger");
  // A value that is not text: the lookup succeeds and names the type, but the data is expected to
  // stay empty.
  DWORD number = 7;
  ASSERT_EQ(::RegSetValueExW(key_, L"number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number),
                             sizeof number),
            ERROR_SUCCESS);
  struct Case {
    const char16_t* name;
    bool found;
    const char16_t* type;
    const char16_t* data;
  };
  const Case cases[] = {
      {u"plain", true, u"REG_SZ", u"C:\\tools\\logger"},
      {u"PLAIN", true, u"REG_SZ", u"C:\\tools\\logger"},  // value names ignore case
      {u"expand", true, u"REG_EXPAND_SZ", u"%TEMP%\\logger"},  // never expanded
      {u"number", true, u"REG_DWORD", u""},
      {u"missing", false, u"", u""},
  };
  for (const Case& c : cases) {
    // A new value for each case, so the empty type and data expected for "missing" can't be
    // confused with what an earlier case left behind.
    p::RegistryValue v;
    EXPECT_EQ(p::ReadHklmValue(path_.c_str(), c.name, v), c.found) << Utf8(c.name);
    EXPECT_EQ(v.type, c.type) << Utf8(c.name);
    EXPECT_EQ(v.data, c.data) << Utf8(c.name);
  }
  // Here the key itself is absent, whereas the "missing" case above lacks only the value within an
  // existing key.
  p::RegistryValue v;
  EXPECT_FALSE(p::ReadHklmValue(u"Software\\TarvexTest\\NoSuchKey", u"plain", v));
}

// The INI's [zyrkalLogger.dll] key and name lead to the registry; only a
// REG_SZ value is taken, else [library] decides.
TEST_F(RegistryKey, LoggerLocationComesFromAStringValueOnly) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring base = std::wstring(temp) + L"tvx_reg_" + std::to_wstring(::GetCurrentProcessId());
  // A folder left by an earlier run that had the same process id is accepted as well.
  ASSERT_TRUE(::CreateDirectoryW(base.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring ini = base + L"\\razerer.ini";
  Set(L"plain", REG_SZ, L"C:\\tools");
  Set(L"expand", REG_EXPAND_SZ, L"C:\\expanded");
  struct Case {
    const char* name;
    const char* expected;  // "" : the INI's directory (the [library] default)
  };
  // "expand" does exist in the registry, with the text C:\expanded, but its type is REG_EXPAND_SZ,
  // so the result is the same as for the absent "missing".
  const Case cases[] = {{"plain", "C:\\tools"}, {"expand", ""}, {"missing", ""}};
  for (const Case& c : cases) {
    FILE* f = ::_wfopen(ini.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[zyrkalLogger.dll]\r\nkey=%s\r\nname=%s\r\n", Utf8(path_).c_str(), c.name);
    std::fclose(f);
    char16_t out[260] = {};
    ASSERT_TRUE(tvx::log::GetLoggerLocationFromIni(reinterpret_cast<const char16_t*>(base.c_str()),
                                                   out, reinterpret_cast<const char16_t*>(ini.c_str())))
        << c.name;
    // An empty expectation stands for the base folder, which is only known at run time and so
    // can't be in the table.
    const std::string want = *c.expected ? c.expected : Utf8(U(base));
    EXPECT_EQ(Utf8(out), want) << c.name;
  }
  ::DeleteFileW(ini.c_str());
  ::RemoveDirectoryW(base.c_str());
}

TEST(WindowsPaths, DriveLetterPathsFollowTheShellRules) {
  struct Case {
    const char16_t* in;
    const char16_t* simplified;
  };
  // The last case climbs above the root: the ".." has nothing to remove and is dropped, so the
  // drive stays in place.
  const Case cases[] = {
      {u"C:\\logs\\..\\app.log", u"C:\\app.log"},
      {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"D:\\x\\my.log", u"D:\\x\\my.log"},
      {u"C:\\..\\x", u"C:\\x"},
  };
  for (const Case& c : cases) {
    char16_t out[260];
    ASSERT_TRUE(p::PathSimplify(out, 260, c.in)) << Utf8(c.in);
    EXPECT_EQ(std::u16string(out), c.simplified) << Utf8(c.in);
  }
  EXPECT_TRUE(p::PathIsFileSpec(u"my.log"));
  EXPECT_FALSE(p::PathIsFileSpec(u"D:\\x\\my.log"));
  // A drive prefix alone disqualifies the name, even with no backslash in it.
  EXPECT_FALSE(p::PathIsFileSpec(u"D:my.log"));
  EXPECT_TRUE(p::PathIsAbsolute(u"C:\\tools"));
  EXPECT_FALSE(p::PathIsAbsolute(u"sub"));

  char16_t path[260] = u"C:\\tools\\zyrkalLogger.dll";
  // The path is shortened in place, and the append below restores it in the same buffer, so these
  // checks depend on their order.
  ASSERT_TRUE(p::PathRemoveFileSpec(path));
  EXPECT_EQ(std::u16string(path), u"C:\\tools");
  ASSERT_TRUE(p::PathAppend(path, 260, u"zyrkalLogger.dll"));
  EXPECT_EQ(std::u16string(path), u"C:\\tools\\zyrkalLogger.dll");
  char16_t joined[260];
  ASSERT_TRUE(p::PathCombine(joined, 260, u"C:\\base", u"sub"));
  EXPECT_EQ(std::u16string(joined), u"C:\\base\\sub");
  // A second path that is already absolute replaces the base instead of being joined to it.
  ASSERT_TRUE(p::PathCombine(joined, 260, u"C:\\base", u"D:\\abs"));
  EXPECT_EQ(std::u16string(joined), u"D:\\abs");
  EXPECT_EQ(std::u16string(p::PathFindFileName(u"C:\\a\\tool.exe")), u"tool.exe");
  char16_t name[260] = u"tool.v2.exe";
  // Only the last extension goes, so "tool.v2.exe" keeps its ".v2".
  p::PathRemoveExtension(name);
  EXPECT_EQ(std::u16string(name), u"tool.v2");

  // The joined path would need 4 + 1 + 17 characters and a null, 23 in all, against the 8
  // available.
  char16_t small[8] = u"C:\\a";
  EXPECT_FALSE(p::PathAppend(small, 8, u"longer-than-eight"));
  EXPECT_EQ(std::u16string(small), u"C:\\a");  // untouched on failure
}

TEST(WindowsEnvironment, TempReferencesExpandAndTheTempPathIsTheSystems) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  char16_t dir[260];
  ASSERT_TRUE(p::GetTempDirectory(dir, 260));
  EXPECT_EQ(std::u16string(dir), U(temp));

  ASSERT_TRUE(::SetEnvironmentVariableW(L"TVX_WIN_VALUE", L"C:\\v\u00e9"));
  // TEMP is read directly, not taken from GetTempPathW, because that function looks at TMP first
  // and ends its answer with a backslash, which would not match the plain expansion of %TEMP%.
  wchar_t tempVar[MAX_PATH];
  ASSERT_GT(::GetEnvironmentVariableW(L"TEMP", tempVar, MAX_PATH), 0u);
  struct Case {
    const char16_t* in;
    std::u16string out;
  };
  // A reference to a variable that isn't set stays in the text as written, percent signs included,
  // and the call still succeeds.
  const Case cases[] = {
      {u"%TEMP%\\app.log", U(tempVar) + u"\\app.log"},
      {u"%TVX_WIN_VALUE%\\x", u"C:\\v\u00e9\\x"},
      {u"%TVX_WIN_MISSING%\\x", u"%TVX_WIN_MISSING%\\x"},
      {u"no references", u"no references"},
  };
  for (const Case& c : cases) {
    char16_t out[260];
    ASSERT_TRUE(p::ExpandEnvironmentReferences(c.in, out, 260)) << Utf8(c.in);
    EXPECT_EQ(std::u16string(out), c.out) << Utf8(c.in);
  }
  // Four characters can't hold even the "\app.log" part, so the call must fail whatever TEMP
  // contains.
  char16_t tiny[4];
  EXPECT_FALSE(p::ExpandEnvironmentReferences(u"%TEMP%\\app.log", tiny, 4));

  std::u16string value;
  ASSERT_TRUE(p::GetEnvironmentValue(u"TVX_WIN_VALUE", value));
  EXPECT_EQ(value, u"C:\\v\u00e9");
  ::SetEnvironmentVariableW(L"TVX_WIN_VALUE", nullptr);
  // Setting the variable to null removed it, so the lookup reports failure, not an empty value.
  EXPECT_FALSE(p::GetEnvironmentValue(u"TVX_WIN_VALUE", value));
}

TEST(WindowsFiles, NonAsciiNamesWorkThroughTheWideFunctions) {
  char16_t dir[260];
  ASSERT_TRUE(p::GetTempDirectory(dir, 260));
  // No separator is added, since the temp folder's path already ends with a backslash.
  const std::u16string path = std::u16string(dir) + u"tvx_\u00e4\u4e2d_" +
                              U(std::to_wstring(::GetCurrentProcessId())) + u".xml";
  ASSERT_EQ(p::WriteFileAtomic(path.c_str(), "<a/>", 4), 0);
  // With the last argument true an existing file is not replaced; the read that follows checks
  // that the first content is still there. Without that argument, as in the later write of "<c/>",
  // the file is overwritten.
  EXPECT_EQ(p::WriteFileAtomic(path.c_str(), "<b/>", 4, true), EEXIST);
  std::string bytes;
  ASSERT_EQ(p::ReadWholeFile(path.c_str(), bytes), 0);
  EXPECT_EQ(bytes, "<a/>");
  ASSERT_EQ(p::WriteFileAtomic(path.c_str(), "<c/>", 4), 0);
  ASSERT_EQ(p::ReadWholeFile(path.c_str(), bytes), 0);
  EXPECT_EQ(bytes, "<c/>");
  p::FileStatus st;
  ASSERT_EQ(p::GetFileStatus(path.c_str(), st), 0);
  EXPECT_TRUE(st.isRegular);
  EXPECT_EQ(st.size, 4u);
  // The target is the temp folder itself, so the write is refused with an errno value, the way
  // these file calls report failure; 0 means success.
  EXPECT_EQ(p::WriteFileAtomic(dir, "x", 1), EISDIR);
  ::DeleteFileW(W(path.c_str()));
  EXPECT_FALSE(p::FileExists(path.c_str()));
  // After the deletion the read reports the absent file through its return code, not as empty
  // content.
  EXPECT_EQ(p::ReadWholeFile(path.c_str(), bytes), ENOENT);
}

}  // namespace
