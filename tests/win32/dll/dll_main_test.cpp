// The DLL's entry point: at process attach it takes the name of the file
// the process loaded (name part only), which every record carries as its
// module, whatever the file is called.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zyrkaltarvex.h>

#include "tests/support/capture.h"

namespace {

using CreateNewDocFn = decltype(&CreateNewDoc);

std::wstring LoadedPath(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  EXPECT_TRUE(n > 0 && n < MAX_PATH);
  return std::wstring(path, n);
}

// One failing call (a missing root name) through `create`; answers the
// module names of the records it wrote.
std::vector<std::u16string> ModulesOfAFailure(CreateNewDocFn create) {
  tvx::test::ClearRecords();
  uint32_t rc = 0;
  EXPECT_EQ(create(nullptr, nullptr, nullptr, &rc), nullptr);
  EXPECT_EQ(rc, RC_BAD_PARAMETER);
  std::vector<std::u16string> modules;
  for (const auto& r : tvx::test::TakeRecords()) {
    EXPECT_EQ(r.component, u"comlib");
    EXPECT_EQ(r.file, "tarvex/tarvex");
    modules.push_back(r.module);
  }
  return modules;
}

TEST(DllMain, RecordsNameTheFileTheProcessLoaded) {
  // The DLL this executable links.
  EXPECT_EQ(ModulesOfAFailure(&CreateNewDoc), std::vector<std::u16string>{u"zyrkaltarvex.dll"});

  // A copy under another, non-ASCII name, loaded beside it.
  std::wstring original = LoadedPath(::GetModuleHandleW(L"zyrkaltarvex.dll"));
  const std::wstring dir = original.substr(0, original.find_last_of(L'\\') + 1);
  const std::wstring copyName = L"tvx_kopie_\u00e4\u4e2d_" + std::to_wstring(::GetCurrentProcessId()) + L".dll";
  const std::wstring copy = dir + copyName;
  ASSERT_TRUE(::CopyFileW(original.c_str(), copy.c_str(), FALSE));
  HMODULE loaded = ::LoadLibraryW(copy.c_str());
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded, ::GetModuleHandleW(L"zyrkaltarvex.dll"));
  auto create = reinterpret_cast<CreateNewDocFn>(
      reinterpret_cast<void*>(::GetProcAddress(loaded, "CreateNewDoc")));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(ModulesOfAFailure(create),
            std::vector<std::u16string>{std::u16string(copyName.begin(), copyName.end())});
  EXPECT_TRUE(::FreeLibrary(loaded));
  EXPECT_TRUE(::DeleteFileW(copy.c_str()));
}

}  // namespace
