// A Windows caller's view: TVCHAR is wchar_t, strings are L"..." literals,
// the functions come from zyrkaltarvex.dll through its import library, and
// file names with non-ASCII characters work.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include <zyrkaltarvex.h>

static_assert(std::is_same_v<TVCHAR, wchar_t>, "callers pass wchar_t strings");

namespace {

TEST(WideCaller, BuildsSavesAndReloadsADocumentWithWideStrings) {
  uint32_t rc = 99;
  HTVXDOC doc = CreateNewDoc(L"cmd", nullptr, nullptr, &rc);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(rc, RC_OK);
  PNODE root = GetDocumentElement(doc, &rc);
  ASSERT_NE(root, nullptr);
  PNODE item = CreateElementWithValue(root, L"item", L"42 \u00e4\u4e2d", nullptr, 0, &rc);
  ASSERT_NE(item, nullptr);
  wchar_t value[32];
  GetElementValue(item, value, 32, &rc);
  EXPECT_EQ(rc, RC_OK);
  EXPECT_EQ(std::wstring(value), L"42 \u00e4\u4e2d");

  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring path =
      std::wstring(temp) + L"tvx_\u00e9\u4e2d_" + std::to_wstring(::GetCurrentProcessId()) + L".xml";
  ASSERT_EQ(Save(doc, path.c_str()), RC_OK);
  DeleteNode(item);
  DeleteNode(root);
  DeleteDoc(doc);

  HTVXDOC loaded = CreateDocByFile(path.c_str(), &rc);
  ASSERT_NE(loaded, nullptr);
  PNODE top = GetDocumentElement(loaded, &rc);
  PNODE first = GetFirstChild(top, &rc);
  ASSERT_NE(first, nullptr);
  wchar_t name[16];
  GetElementName(first, name, 16, &rc);
  EXPECT_EQ(std::wstring(name), L"item");
  GetElementText(first, value, 32, &rc);
  EXPECT_EQ(std::wstring(value), L"42 \u00e4\u4e2d");
  DeleteNode(first);
  DeleteNode(top);
  xpCloseDoc(loaded);  // the same entry point as DeleteDoc
  EXPECT_TRUE(::DeleteFileW(path.c_str()));
}

}  // namespace
