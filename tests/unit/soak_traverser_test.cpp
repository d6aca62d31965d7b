// Traverser documents edited many times over (values as text and CDATA,
// attributes added and removed, children added and removed, records read,
// images serialized). A traverser document keeps every traverser, record and
// buffer it hands out until xpCloseDoc, so within one document memory grows
// with what was handed out, and across documents it stays flat: xpCloseDoc
// returns all of it.
//
// TVX_SOAK_EDITS=1000000 runs the full soak (see docs/reliability.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/soak_support.h"

namespace tvx::test {
namespace {

constexpr int kSlots = 8;
constexpr uint64_t kCiEdits = 60000;
constexpr uint64_t kEditsPerDocument = 10000;
// Resident memory a document may gain per object it handed out (traverser,
// list entry, record or buffer), allocator and sanitizer overheads included.
constexpr uint64_t kBytesPerHandedOutObject = 2048;

constexpr char kImage[] =
    "<cmd><slot/><slot/><slot/><slot/><slot/><slot/><slot/><slot/></cmd>APPDATA";

class TraverserSoak : public ::testing::Test {
 protected:
  void TearDown() override { ClearRecords(); }

  // One document's share of the edits. Counts what it handed out.
  void EditOneDocument(uint64_t first, uint64_t count) {
    HTVXDOC doc = nullptr;
    HXPTRAVERSER root = nullptr;
    ASSERT_EQ(xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(kImage),
                          sizeof kImage - 1, nullptr),
              RC_OK);
    const uint64_t before = ResidentKiB();
    uint64_t handedOut = 1;
    for (uint64_t i = first; i < first + count; ++i) {
      if (!Edit(root, i, handedOut)) ++failures_;
      if (i % 100 == 99) {
        XP_NODE_INFO* info = nullptr;
        if (xpReadNode(root, &info) != RC_OK) ++failures_;
        handedOut += 1 + kSlots;
      }
      if (i % 1000 == 999) {
        uint8_t* buf = nullptr;
        uint64_t size = 0;
        if (xpSerializeDoc(doc, nullptr, &buf, &size, XP_SERIALIZE_IMAGE) != RC_OK) ++failures_;
        handedOut += 1 + size / kBytesPerHandedOutObject;
      }
    }
    const uint64_t after = ResidentKiB();
    const uint64_t gained = after > before ? (after - before) * 1024 : 0;
    worstBytesPerObject_ = std::max(worstBytesPerObject_, gained / handedOut);
    xpCloseDoc(doc);
    // Walking past the last entry and the like leave notices; none is an
    // error. The capture logger keeps records in memory: empty it.
    for (const Record& r : TakeRecords()) {
      if (r.level == kErrorLevel) errors_.push_back(r);
    }
  }

  // One edit of the kind `i` selects, on slot i % kSlots.
  bool Edit(HXPTRAVERSER root, uint64_t i, uint64_t& handedOut) {
    HXPTRAVERSER slot = xpGetChild(root, nullptr);
    handedOut += kSlots;
    for (uint64_t k = 0; k < i % kSlots && slot; ++k) slot = xpListGetNext(slot);
    if (!slot) return false;
    std::u16string text(1 + i % 13, static_cast<char16_t>(u'a' + i % 26));
    XP_NODE_INFO record{};
    record.pValue = text.data();
    handedOut += 1;
    switch ((i / kSlots) % 5) {
      case 0: return xpModifyNode(slot, &record, XP_MODIFY_SET_VALUE) != nullptr;
      case 1:
        record.valueIsCDATA = 1;
        return xpModifyNode(slot, &record, XP_MODIFY_SET_VALUE) != nullptr;
      case 2:
        record.pName = const_cast<TVCHAR*>(u"a");
        return xpModifyNode(slot, &record, XP_MODIFY_ADD_ATTRIBUTE) != nullptr;
      case 3: {
        HXPTRAVERSER attribute = xpGetAttribute(slot, u"a");
        handedOut += 1;
        return attribute && xpModifyNode(attribute, nullptr, XP_MODIFY_REMOVE) != nullptr;
      }
      default: {
        record.pName = const_cast<TVCHAR*>(u"c");
        HXPTRAVERSER added = xpModifyNode(slot, &record, XP_MODIFY_ADD_CHILD);
        handedOut += 1;
        return added && xpModifyNode(added, nullptr, XP_MODIFY_REMOVE) != nullptr;
      }
    }
  }

  static constexpr uint16_t kErrorLevel = 101;
  std::vector<Record> errors_;
  uint64_t failures_ = 0;
  uint64_t worstBytesPerObject_ = 0;
};

TEST_F(TraverserSoak, DocumentsGrowWithWhatTheyHandOutAndCloseReturnsAll) {
  // At least four documents: two to warm up, two to show the memory flat.
  const uint64_t total = std::max(SoakEdits(kCiEdits), 4 * kEditsPerDocument);
  const uint64_t documents = total / kEditsPerDocument;
  // The allocator settles within two documents.
  MemoryTrace trace(documents * kEditsPerDocument, static_cast<uint32_t>(documents),
                    std::max(documents / 2, uint64_t{2}) * kEditsPerDocument);
  for (uint64_t d = 0; d < documents; ++d) {
    EditOneDocument(d * kEditsPerDocument, kEditsPerDocument);
    if (HasFatalFailure()) return;
    trace.Tick((d + 1) * kEditsPerDocument);  // sampled after xpCloseDoc
  }
  trace.Report("traverser documents");
  std::printf("[soak] traverser documents: %llu documents, at most %llu bytes per object handed out\n",
              static_cast<unsigned long long>(documents),
              static_cast<unsigned long long>(worstBytesPerObject_));
  EXPECT_EQ(failures_, 0u);
  if (!UnderValgrind()) {
    EXPECT_LE(worstBytesPerObject_, kBytesPerHandedOutObject);
    EXPECT_LE(trace.GrowthAfterWarmupKiB(), kFlatToleranceKiB) << trace.Describe();
  }
  EXPECT_TRUE(errors_.empty()) << Dump(errors_);
}

}  // namespace
}  // namespace tvx::test
