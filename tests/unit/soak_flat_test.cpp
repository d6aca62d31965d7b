// One long-lived flat document edited many times over (values as text and
// CDATA, attributes added and removed, children replaced), with node handles
// taken and released for every edit: resident memory stays flat after the
// warm-up and the document keeps its shape.
//
// TVX_SOAK_EDITS=1000000 runs the full soak (see docs/reliability.md).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/soak_support.h"

namespace tvx::test {
namespace {

constexpr int kSlots = 8;
constexpr uint64_t kCiEdits = 250000;

class FlatSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string xml = "<cmd>";
    for (int i = 0; i < kSlots; ++i) xml += "<slot/>";
    xml += "</cmd>APPDATA";
    uint32_t code = 99;
    doc_ = CreateDocByBin(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 1, &code);
    ASSERT_EQ(code, RC_OK);
    root_ = GetDocumentElement(doc_, &code);
    ASSERT_EQ(code, RC_OK);
    ClearRecords();
  }
  void TearDown() override {
    DeleteNode(root_);
    DeleteDoc(doc_);
    ClearRecords();
  }

  // A new handle of child `index` of the root, walked to from the first child.
  PNODE Child(int index) {
    uint32_t code = 99;
    PNODE node = GetFirstChild(root_, &code);
    for (int i = 0; i < index && node; ++i) {
      PNODE next = GetNextSibling(node, &code);
      DeleteNode(node);
      node = next;
    }
    return node;
  }

  // One edit of kind `kind` on child `slot`; false when it failed.
  bool Edit(uint64_t kind, int slot, const std::u16string& text) {
    PNODE child = Child(slot);
    if (!child) return false;
    bool ok = true;
    uint32_t code = 99;
    switch (kind % 5) {
      case 0: ok = SetElementValue(child, text.c_str(), 0) == RC_OK; break;
      case 1: ok = SetElementValue(child, text.c_str(), 1) == RC_OK; break;
      case 2: ok = SetAttribute(child, u"a", text.c_str()) == RC_OK; break;
      case 3: ok = RemoveAttribute(child, u"a") == RC_OK; break;
      default: {
        PNODE fresh = CreateElementWithValue(root_, u"slot", text.c_str(), nullptr, 0, &code);
        PNODE removed = fresh ? ReplaceChild(root_, fresh, child, &code) : nullptr;
        ok = removed != nullptr;
        DeleteNode(removed);
        DeleteNode(fresh);
      }
    }
    DeleteNode(child);
    return ok;
  }

  uint64_t ImageSize() {
    uint32_t code = 99;
    return GetXMLandAppDataBin(doc_, nullptr, 0, &code);
  }
  uint64_t ChildCount() {
    uint64_t n = 0;
    uint32_t code = 99;
    return GetAllChildElements(root_, nullptr, 0, &n, &code);
  }

  HTVXDOC doc_ = nullptr;
  PNODE root_ = nullptr;
};

TEST_F(FlatSoak, MemoryStaysFlatOverManyEditsOfOneDocument) {
  const uint64_t total = SoakEdits(kCiEdits);
  MemoryTrace trace(total);
  uint64_t failures = 0, warmImage = 0;
  for (uint64_t i = 0; i < total; ++i) {
    // Values cycle through a few lengths, so the document's size is periodic.
    const std::u16string text(1 + i % 13, static_cast<char16_t>(u'a' + i % 26));
    if (!Edit(i / kSlots, static_cast<int>(i % kSlots), text)) ++failures;
    if (i + 1 == total / 4) warmImage = ImageSize();
    trace.Tick(i + 1);
  }
  trace.Report("flat document");
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(ChildCount(), static_cast<uint64_t>(kSlots));
  // Every slot holds at most one value and one attribute: the text is bounded.
  EXPECT_LE(ImageSize(), warmImage + kSlots * 64);
  if (!UnderValgrind()) {
    EXPECT_LE(trace.GrowthAfterWarmupKiB(), kFlatToleranceKiB) << trace.Describe();
  }
  const auto records = TakeRecords();
  EXPECT_TRUE(records.empty()) << Dump(records);
}

}  // namespace
}  // namespace tvx::test
