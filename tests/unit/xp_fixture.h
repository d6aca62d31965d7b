// Shared helpers of the traverser API tests: a document made from a combined
// image (root element cmd), record lookups and UTF-16 shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"

namespace tvx::test {

inline constexpr char kXpUnit[] = "tarvex/tarvex2";
inline constexpr char kDocUnit[] = "tarvex/xpdocument";
inline constexpr char kTravUnit[] = "tarvex/xptraverser";

// The first record with this message, or null.
inline const Record* FindRecord(const std::vector<Record>& records, std::u16string_view message) {
  for (const Record& r : records) {
    if (r.message == message) return &r;
  }
  return nullptr;
}

// Asserts that exactly one record has this message, with this unit, level and code.
inline void ExpectRecord(const std::vector<Record>& records, std::u16string_view message,
                         const char* unit, uint16_t level, int32_t code) {
  const Record* r = FindRecord(records, message);
  ASSERT_NE(r, nullptr) << "missing \"" << Utf8(std::u16string(message)) << "\" in\n"
                        << Dump(records);
  EXPECT_EQ(r->file, unit);
  EXPECT_EQ(r->level, level);
  EXPECT_EQ(r->code, code);
  EXPECT_EQ(CountRecords(records, std::u16string(message)), 1u) << Dump(records);
}

// Reads a field of a packed record by value (a reference to it could be
// misaligned).
template <class T>
T V(T value) {
  return value;
}

inline std::u16string Name(const XP_NODE_INFO* info) {
  return info && info->pName ? std::u16string(info->pName) : std::u16string(u"<null>");
}
inline std::u16string Value(const XP_NODE_INFO* info) {
  return info && info->pValue ? std::u16string(info->pValue) : std::u16string(u"<null>");
}

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "xptest-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::u16string File16(const std::string& name) const { return U16(File(name)); }

 private:
  std::filesystem::path path_;
};

// A traverser document made from a combined image, released at the end.
class XpDocTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }
  void Close() {
    xpCloseDoc(doc_);
    doc_ = nullptr;
    root_ = nullptr;
  }
  // Loads an image (its root element must be cmd with an end tag).
  void Load(std::string_view image) {
    Close();
    ASSERT_EQ(xpCreateDoc(&doc_, &root_, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                          image.size(), nullptr),
              RC_OK)
        << image << "\n" << Dump(TakeRecords());
    ClearRecords();
  }
  // The combined image as text.
  std::string Image() {
    uint8_t* buf = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(xpSerializeDoc(doc_, nullptr, &buf, &size, XP_SERIALIZE_IMAGE), RC_OK);
    return buf ? std::string(reinterpret_cast<const char*>(buf), size) : std::string();
  }
  // The first node that an expression selects from the root.
  HXPTRAVERSER Select(const char16_t* xpath) {
    HXPTRAVERSER t = xpXPathSelectNodes(root_, xpath, nullptr);
    EXPECT_NE(t, nullptr) << Utf8(xpath);
    return t;
  }
  uint32_t LastError() { return xpGetLastError(doc_); }

  HTVXDOC doc_ = nullptr;
  HXPTRAVERSER root_ = nullptr;
};

}  // namespace tvx::test
