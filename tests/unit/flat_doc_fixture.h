// Shared helpers of the value, attribute and XPath function tests: a flat
// document loaded from text with its root handle, owned handle arrays, and
// record checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"

namespace tvx::test {

inline constexpr char kCoreUnit[] = "libtarvex/tarvex_domdoc";
inline constexpr char kApiUnit[] = "tarvex/tarvex";
inline constexpr uint16_t kError = 101;
inline constexpr uint16_t kWarning = 100;
inline constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);

// Handles owned by a test; deleted at the end of the scope.
class Handles {
 public:
  explicit Handles(size_t size = 0) : items_(size, nullptr) {}
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() { Clear(); }
  void Clear() {
    for (PNODE& h : items_) {
      DeleteNode(h);
      h = nullptr;
    }
  }
  PNODE* data() { return items_.data(); }
  size_t size() const { return items_.size(); }
  PNODE operator[](size_t i) const { return items_[i]; }
  PNODE& at(size_t i) { return items_.at(i); }
  void Resize(size_t n) { items_.resize(n, nullptr); }
  void Push(PNODE h) { items_.push_back(h); }

 private:
  std::vector<PNODE> items_;
};

// A flat document built from XML text, with a handle of its root element.
class FlatDocTest : public ::testing::Test {
 protected:
  // Loads a document, replacing the one loaded before.
  void Load(std::string_view xml) {
    Release();
    uint32_t code = 99;
    doc_ = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0, &code);
    ASSERT_EQ(code, RC_OK) << xml;
    ASSERT_NE(doc_, nullptr);
    root_ = GetDocumentElement(doc_, &code);
    ASSERT_EQ(code, RC_OK);
    ASSERT_NE(root_, nullptr);
    ClearRecords();
  }
  void TearDown() override { Release(); }
  void Release() {
    owned_.Clear();
    DeleteNode(root_);
    DeleteDoc(doc_);
    root_ = nullptr;
    doc_ = nullptr;
  }

  // The single node the expression selects from the root; the test owns it.
  PNODE One(const char16_t* xpath) {
    PNODE node = nullptr;
    uint64_t count = 0;
    const uint32_t rc = SelectNodesInElement(root_, xpath, &node, 1, &count);
    EXPECT_EQ(rc, RC_OK) << Utf8(xpath);
    EXPECT_EQ(count, 1u) << Utf8(xpath);
    owned_.Push(node);
    return node;
  }

  HTVXDOC doc_ = nullptr;
  PNODE root_ = nullptr;
  Handles owned_;
};

// Reads a string through a two-call string function (size, then fill).
template <class Fn>
std::u16string ReadString(Fn fn, PNODE node) {
  uint32_t code = 99;
  const uint64_t length = fn(node, nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::u16string out(length + 1, u'#');
  fn(node, out.data(), out.size(), &code);
  EXPECT_EQ(code, RC_OK);
  out.resize(length);
  return out;
}

inline std::u16string NameOf(PNODE node) { return ReadString(GetElementName, node); }
inline std::u16string AttrValueOf(PNODE node) { return ReadString(GetAttributeValue, node); }
inline std::u16string ValueOf(PNODE node) { return ReadString(GetElementValue, node); }

// The one record with this message: level, code and unit as given.
inline void ExpectRecord(const std::vector<Record>& records, const std::u16string& message,
                         uint16_t level, int32_t code, const char* unit) {
  size_t found = 0;
  for (const Record& r : records) {
    if (r.message != message) continue;
    ++found;
    EXPECT_EQ(r.level, level) << Utf8(message);
    EXPECT_EQ(r.code, code) << Utf8(message);
    EXPECT_EQ(r.file, unit) << Utf8(message);
  }
  EXPECT_EQ(found, 1u) << "record \"" << Utf8(message) << "\" in:\n" << Dump(records);
}

// A record whose message starts with the prefix (for messages with pointers).
inline void ExpectRecordStartingWith(const std::vector<Record>& records,
                                     const std::u16string& prefix, uint16_t level, int32_t code,
                                     const char* unit) {
  size_t found = 0;
  for (const Record& r : records) {
    if (r.message.compare(0, prefix.size(), prefix) != 0) continue;
    ++found;
    EXPECT_EQ(r.level, level);
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(r.file, unit);
  }
  EXPECT_EQ(found, 1u) << "record starting \"" << Utf8(prefix) << "\" in:\n" << Dump(records);
}

}  // namespace tvx::test
