// Allocation failure at each allocation of an operation in turn: for
// k = 1, 2, ... the k-th allocation of the operation fails, until the
// operation makes no k-th allocation. Each time the operation must succeed
// or fail in order (a failure code, a null handle, a last error), leave the
// document as it was when it failed, give back every heap block it took, and
// never crash or let an exception out.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/byte_to_wide.h"
#include "tests/fault/alloc_fault.h"
#include "tests/support/capture.h"

// The leak sanitizer's check, when it is linked in.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace tvx::test {
namespace {

constexpr char kImage[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<cmd a=\"1\"><item id=\"1\">one</item><item id=\"2\"><![CDATA[two]]></item>"
    "<group><sub k=\"v\"/>text</group></cmd>APPDATA";
constexpr uint64_t kMaxAllocations = 20000;
// libxml2 keeps the message of its last error until the next one replaces it.
constexpr int64_t kCacheBlocks = 1;

const uint8_t* ImageBytes() { return reinterpret_cast<const uint8_t*>(kImage); }
constexpr uint64_t kImageSize = sizeof kImage - 1;

enum class Result { Ok, OrderlyFailure, Disorderly };

Result Flat(bool ok, uint32_t code) {
  if (ok && code == RC_OK) return Result::Ok;
  if (!ok && code != RC_OK) return Result::OrderlyFailure;
  return Result::Disorderly;
}

// What an operation works on, made before the failures start.
struct State {
  HTVXDOC doc = nullptr;
  PNODE root = nullptr;
  PNODE item = nullptr;
  PNODE fresh = nullptr;
  HTVXDOC xp = nullptr;
  HXPTRAVERSER xpRoot = nullptr;
  std::vector<PNODE> results;
  char16_t* text = nullptr;
  HTVXDOC made = nullptr;
  // Room the operations write into, taken before any allocation may fail.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4096);

  State() { results.reserve(16); }

  void MakeFlat() {
    uint32_t code = 99;
    doc = CreateDocByBin(ImageBytes(), kImageSize, 1, &code);
    root = GetDocumentElement(doc, &code);
    item = GetFirstChild(root, &code);
    fresh = CreateElement(root, u"fresh", nullptr, &code);
  }
  void MakeTraverser() {
    ASSERT_EQ(xpCreateDoc(&xp, &xpRoot, nullptr, ImageBytes(), kImageSize, nullptr), RC_OK);
  }
  void Release() {
    for (PNODE n : results) DeleteNode(n);
    results.clear();
    DeleteNode(fresh);
    DeleteNode(item);
    DeleteNode(root);
    DeleteDoc(doc);
    DeleteDoc(made);
    xpCloseDoc(xp);
    std::free(text);
    fresh = item = root = nullptr;
    doc = made = xp = nullptr;
    xpRoot = nullptr;
    text = nullptr;
  }
  // The document's combined image, or empty.
  std::vector<uint8_t> Snapshot() const {
    uint32_t code = 99;
    if (doc) {
      const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
      std::vector<uint8_t> out(size);
      GetXMLandAppDataBin(doc, out.data(), size, &code);
      return out;
    }
    if (xp) {
      uint8_t* buf = nullptr;
      uint64_t size = 0;
      if (xpSerializeDoc(xp, nullptr, &buf, &size, XP_SERIALIZE_IMAGE) != RC_OK) return {};
      return std::vector<uint8_t>(buf, buf + size);
    }
    return {};
  }
  Result Keep(PNODE node, uint32_t code) {
    if (node) results.push_back(node);
    return Flat(node != nullptr, code);
  }
  Result Xp(bool ok) {
    if (ok) return Result::Ok;
    const uint32_t last = xpGetLastError(xp);
    return last != XPERR_NONE ? Result::OrderlyFailure : Result::Disorderly;
  }
};

struct Operation {
  const char* name;
  void (*setup)(State&);
  std::function<Result(State&)> run;
  bool changesDocument;
  // libxml2 2.9's XPath evaluation dereferences null after some of its own
  // allocations fail: selections fail only the library's allocations.
  bool spareLibxml2 = false;
};

void NoSetup(State&) {}
void FlatSetup(State& s) { s.MakeFlat(); }
// The replacement is a detached element, so that undoing a failed replacement
// gives back exactly the tree before it.
void DetachedSetup(State& s) {
  s.MakeFlat();
  RemoveElement(s.fresh);
}
void XpSetup(State& s) { s.MakeTraverser(); }

const XP_NODE_INFO* ChildTree() {
  static XP_ATTRIBUTE_INFO attributes[] = {{const_cast<TVCHAR*>(u"k"), const_cast<TVCHAR*>(u"v")}};
  static XP_NODE_INFO grandchildren[2] = {};
  static XP_NODE_INFO child{};
  grandchildren[0].pName = const_cast<TVCHAR*>(u"g");
  grandchildren[0].pValue = const_cast<TVCHAR*>(u"text");
  grandchildren[1].pName = const_cast<TVCHAR*>(u"h");
  grandchildren[1].pValue = const_cast<TVCHAR*>(u"cdata");
  grandchildren[1].valueIsCDATA = 1;
  child.pName = const_cast<TVCHAR*>(u"child");
  child.numAttributes = 1;
  child.pAttributes = attributes;
  child.numChildren = 2;
  child.pChildren = grandchildren;
  return &child;
}

// Test names and messages show the operation's name (not its bytes).
void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = {
      {"CreateDocByBin image", NoSetup,
       [](State& s) {
         uint32_t code = 99;
         s.made = CreateDocByBin(ImageBytes(), kImageSize, 1, &code);
         return Flat(s.made != nullptr, code);
       },
       false},
      {"CreateDocByBin xml", NoSetup,
       [](State& s) {
         uint32_t code = 99;
         s.made = CreateDocByBin(ImageBytes(), kImageSize - 7, 0, &code);
         return Flat(s.made != nullptr, code);
       },
       false},
      {"CreateNewDoc", NoSetup,
       [](State& s) {
         uint32_t code = 99;
         s.made = CreateNewDoc(u"root", u"1.0", u"utf-8", &code);
         return Flat(s.made != nullptr, code);
       },
       false},
      {"GetXMLandAppDataBin", FlatSetup,
       [](State& s) {
         uint32_t code = 99;
         const uint64_t size = GetXMLandAppDataBin(s.doc, nullptr, 0, &code);
         if (code != RC_OK) return Flat(false, code);
         const uint64_t got = GetXMLandAppDataBin(s.doc, s.buffer.data(), size, &code);
         return Flat(got == size, code);
       },
       false},
      {"SetAppData", FlatSetup,
       [](State& s) { return Flat(false, SetAppData(s.doc, ImageBytes(), 40)) == Result::Disorderly
                                ? Result::Ok : Result::OrderlyFailure; },
       true},
      {"CreateElementWithValue", FlatSetup,
       [](State& s) {
         uint32_t code = 99;
         PNODE n = CreateElementWithValue(s.root, u"p:n", u"value", u"urn:p", 1, &code);
         return s.Keep(n, code);
       },
       true},
      {"SetAttribute", FlatSetup,
       [](State& s) { return Flat(false, SetAttribute(s.root, u"new", u"value")) == Result::Disorderly
                                ? Result::Ok : Result::OrderlyFailure; },
       true},
      {"SetElementValue", FlatSetup,
       [](State& s) { return Flat(false, SetElementValue(s.item, u"changed", 1)) == Result::Disorderly
                                ? Result::Ok : Result::OrderlyFailure; },
       true},
      {"ReplaceChild", DetachedSetup,
       [](State& s) {
         uint32_t code = 99;
         PNODE n = ReplaceChild(s.root, s.fresh, s.item, &code);
         return s.Keep(n, code);
       },
       true},
      {"CloneElement", FlatSetup,
       [](State& s) {
         uint32_t code = 99;
         PNODE n = CloneElement(s.item, 1, &code);
         return s.Keep(n, code);
       },
       true},
      {"SelectNodes", FlatSetup,
       [](State& s) {
         uint64_t count = 0;
         uint32_t rc = SelectNodes(s.doc, u"//item[@id]", nullptr, 0, &count);
         if (rc != RC_OK) return Flat(false, rc);
         s.results.assign(count, nullptr);  // within the reserved room
         rc = SelectNodes(s.doc, u"//item[@id]", s.results.data(), count, &count);
         return Flat(rc == RC_OK, rc);
       },
       false, true},
      {"GetElementText", FlatSetup,
       [](State& s) {
         uint32_t code = 99;
         TVCHAR buf[64];
         const uint64_t n = GetElementText(s.root, buf, 64, &code);
         return Flat(n > 0, code);
       },
       false},
      {"xpCreateDoc", NoSetup,
       [](State& s) {
         const uint32_t rc = xpCreateDoc(&s.xp, &s.xpRoot, nullptr, ImageBytes(), kImageSize, nullptr);
         if (rc == RC_OK) return s.xp ? Result::Ok : Result::Disorderly;
         return !s.xp && xpGetLastError(nullptr) != XPERR_NONE ? Result::OrderlyFailure
                                                                : Result::Disorderly;
       },
       false},
      {"xpReadNode", XpSetup,
       [](State& s) {
         XP_NODE_INFO* info = nullptr;
         return s.Xp(xpReadNode(s.xpRoot, &info) == RC_OK && info);
       },
       false},
      {"xpModifyNode add child", XpSetup,
       // Elements and attributes added before a failing step stay in the document.
       // Attributes are found again by an XPath selection.
       [](State& s) { return s.Xp(xpModifyNode(s.xpRoot, ChildTree(), XP_MODIFY_ADD_CHILD) != nullptr); },
       false, true},
      {"xpModifyNode set value", XpSetup,
       [](State& s) {
         XP_NODE_INFO value{};
         value.pValue = const_cast<TVCHAR*>(u"new value");
         return s.Xp(xpModifyNode(xpGetChild(s.xpRoot, nullptr), &value, XP_MODIFY_SET_VALUE) != nullptr);
       },
       true},
      {"xpXPathSelectNodes", XpSetup,
       [](State& s) {
         return s.Xp(xpXPathSelectNodes(s.xpRoot, u"//p:sub | //item", u"xmlns:p='urn:p'") != nullptr ||
                     xpGetLastError(s.xp) == XPERR_NOT_FOUND);
       },
       false, true},
      {"xpSerializeDoc", XpSetup,
       [](State& s) {
         uint8_t* buf = nullptr;
         uint64_t size = 0;
         return s.Xp(xpSerializeDoc(s.xp, nullptr, &buf, &size, XP_SERIALIZE_IMAGE) == RC_OK);
       },
       false},
      {"ByteToWideChar", NoSetup,
       [](State& s) {
         const int64_t n = ByteToWideChar(ImageBytes(), kImageSize, &s.text);
         if (n > 0) return s.text ? Result::Ok : Result::Disorderly;
         return s.text == nullptr ? Result::OrderlyFailure : Result::Disorderly;
       },
       false},
  };
  return ops;
}

struct Attempt {
  Result result = Result::Disorderly;
  fault::Outcome outcome;
  bool changed = false;
};

// One run of the operation with its k-th allocation failing.
Attempt RunWithFailure(const Operation& op, uint64_t k) {
  ClearRecords();
  State s;
  op.setup(s);
  const std::vector<uint8_t> before = s.Snapshot();
  Attempt a;
  fault::FailAllocation(k, op.spareLibxml2);
  a.result = op.run(s);
  a.outcome = fault::StopFailing();
  a.changed = a.result == Result::OrderlyFailure && op.changesDocument && s.Snapshot() != before;
  s.Release();
  ClearRecords();
  return a;
}

class AllocationFailure : public ::testing::TestWithParam<Operation> {
 protected:
  // Records stop at the process filter, before any logger is loaded: the
  // failures stay inside the library and its dispatch.
  static void SetUpTestSuite() { setenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING", ",,no-such-program", 1); }
  static void TearDownTestSuite() { unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING"); }
};

TEST_P(AllocationFailure, EachAllocationFailsInTurnWithAnOrderlyResult) {
  const Operation& op = GetParam();
  {  // Once without failures, so that caches filled on first use are filled.
    State warm;
    op.setup(warm);
    ASSERT_EQ(op.run(warm), Result::Ok) << op.name << " fails without injected failures";
    warm.Release();
    // And one record and one engine error, as the failures below make.
    uint32_t code = 99;
    DeleteDoc(CreateDocByBin(ImageBytes(), 5, 0, &code));
  }
  uint64_t k = 1, failures = 0;
  for (; k <= kMaxAllocations; ++k) {
    // Each failure point runs twice: the first run may fill a cache on a path
    // not taken before; only the second is measured. A leak repeats.
    Attempt attempt = RunWithFailure(op, k);
    const int64_t before = fault::LiveBlocks();
    attempt = RunWithFailure(op, k);
    const int64_t drift = fault::LiveBlocks() - before;
    EXPECT_NE(attempt.result, Result::Disorderly) << op.name << ": allocation " << k;
    EXPECT_FALSE(attempt.changed) << op.name << ": allocation " << k << " failed and left a change";
    EXPECT_LE(std::abs(drift), kCacheBlocks) << op.name << ": allocation " << k << " lost blocks";
    if (attempt.result == Result::OrderlyFailure) ++failures;
    if (!attempt.outcome.failed) break;  // the operation made fewer than k allocations
  }
  EXPECT_LE(k, kMaxAllocations);
  if (__lsan_do_recoverable_leak_check) {
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << op.name << ": unreachable blocks";
  }
  std::printf("[alloc] %s: %llu allocations, %llu orderly failures\n", op.name,
              static_cast<unsigned long long>(k - 1), static_cast<unsigned long long>(failures));
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocationFailure, ::testing::ValuesIn(Operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace tvx::test
