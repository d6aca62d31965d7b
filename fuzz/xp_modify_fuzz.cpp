// xpModifyNode with record trees decoded from the input: names good and bad,
// values, CDATA flags, namespaces, attributes, children and deep chains, on
// elements, attributes and the results of earlier modifications. The
// document is read and serialized afterwards, so every change it accepted
// must leave a tree that can be walked and that loads back equal from its
// serialization (fuzz/round_trip.h).
#include <cstdint>
#include <deque>
#include <string>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_documents.h"
#include "api/ext_support.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/round_trip.h"
#include "include/zyrkaltarvex.h"

using tvx::fuzz::Check;
using tvx::fuzz::FuzzInput;

namespace {

// Chains reach just below, at and just above the traverser's limit on added
// trees (4096), rarely: adding, reading and freeing such a chain costs time
// that grows with the square of its depth. Most chains stay short.
constexpr uint32_t kLimitChain = 4096;
constexpr uint32_t kShortChain = 300;
constexpr uint32_t kMaxNodes = 64;

// Keeps every string and array of one record tree alive at a stable address.
class RecordArena {
 public:
  TVCHAR* Keep(std::u16string s) { return strings_.emplace_back(std::move(s)).data(); }
  XP_NODE_INFO* Nodes(size_t n) { return nodes_.emplace_back(n).data(); }
  XP_ATTRIBUTE_INFO* Attributes(size_t n) { return attributes_.emplace_back(n).data(); }

 private:
  std::deque<std::u16string> strings_;
  std::deque<std::vector<XP_NODE_INFO>> nodes_;
  std::deque<std::vector<XP_ATTRIBUTE_INFO>> attributes_;
};

const char16_t* const kNames[] = {u"a", u"p:b", u"x-y.z", u"_n", u"cmd", u"xmlns", u"xml:lang"};
const char16_t* const kNamespaces[] = {u"urn:p", u"urn:q", u""};

TVCHAR* Name(FuzzInput& in, RecordArena& arena) {
  switch (in.Below(4)) {
    case 0: return nullptr;
    case 1: return arena.Keep(in.Text(16));
    default: return arena.Keep(kNames[in.Below(std::size(kNames))]);
  }
}

TVCHAR* Value(FuzzInput& in, RecordArena& arena) {
  return in.Below(3) == 0 ? nullptr : arena.Keep(in.Text(32));
}

TVCHAR* Namespace(FuzzInput& in, RecordArena& arena) {
  switch (in.Below(4)) {
    case 0: return arena.Keep(kNamespaces[in.Below(std::size(kNamespaces))]);
    case 1: return arena.Keep(in.Text(16));
    default: return nullptr;
  }
}

void Fill(FuzzInput& in, RecordArena& arena, XP_NODE_INFO& node, uint32_t depth,
          uint32_t& budget) {
  node.pName = Name(in, arena);
  node.pValue = Value(in, arena);
  node.valueIsCDATA = in.Byte() % 3 == 0 ? 1u : 0u;
  node.pNamespaceURI = Namespace(in, arena);
  const uint32_t attributes = in.Below(4);
  node.numAttributes = attributes;
  node.pAttributes = attributes ? arena.Attributes(attributes) : nullptr;
  for (uint32_t i = 0; i < attributes; ++i) {
    node.pAttributes[i].pName = Name(in, arena);
    node.pAttributes[i].pValue = Value(in, arena);
  }
  uint32_t children = depth < 6 ? in.Below(4) : 0;
  if (children > budget) children = budget;
  budget -= children;
  node.numChildren = children;
  node.pChildren = children ? arena.Nodes(children) : nullptr;
  for (uint32_t i = 0; i < children; ++i) Fill(in, arena, node.pChildren[i], depth + 1, budget);
  // A count without its array must be refused, never followed.
  if (in.Below(32) == 0) {
    if (in.Flag()) node.pAttributes = nullptr, node.numAttributes = 1 + attributes;
    else node.pChildren = nullptr, node.numChildren = 1 + children;
  }
}

// A chain of single children, `length` records deep.
void Chain(FuzzInput& in, RecordArena& arena, XP_NODE_INFO& top, uint32_t length) {
  XP_NODE_INFO* node = &top;
  const std::u16string name = in.Flag() ? u"d" : in.Text(8);
  for (uint32_t i = 0; i < length; ++i) {
    node->pName = arena.Keep(name);
    if (i + 1 < length) {
      node->numChildren = 1;
      node->pChildren = arena.Nodes(1);
      node = node->pChildren;
    }
  }
}

const uint32_t kOperations[] = {XP_MODIFY_SET_VALUE, XP_MODIFY_REMOVE, XP_MODIFY_ADD_ATTRIBUTE,
                                XP_MODIFY_ADD_CHILD};

HXPTRAVERSER Target(FuzzInput& in, HXPTRAVERSER root, HXPTRAVERSER last) {
  switch (in.Below(6)) {
    case 0: return root;
    case 1: return xpGetChild(root, nullptr);
    case 2: return xpGetAttribute(root, nullptr);
    case 3: return xpGetChild(root, u"//sub");
    case 4: return last;
    default: return xpListGetNext(xpGetChild(root, nullptr));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  Check(xpCreateDoc(&doc, &root, nullptr, tvx::fuzz::FixedImageBytes(),
                    tvx::fuzz::kFixedImage.size(), nullptr) == RC_OK);
  HXPTRAVERSER last = root;
  for (int step = 0; step < 6 && !in.Empty(); ++step) {
    HXPTRAVERSER target = Target(in, root, last);
    const uint8_t op = in.Byte();
    const uint32_t operation = op < 240 ? kOperations[op % 4] : op;
    RecordArena arena;
    XP_NODE_INFO record{};
    const bool nullRecord = in.Below(16) == 0;
    if (in.Below(8) == 0) {
      const uint32_t length =
          in.Below(64) == 0 ? kLimitChain - 1 + in.Below(3) : 1 + in.Below(kShortChain);
      Chain(in, arena, record, length);
    } else {
      uint32_t budget = kMaxNodes;
      Fill(in, arena, record, 0, budget);
    }
    HXPTRAVERSER result = xpModifyNode(target, nullRecord ? nullptr : &record, operation);
    if (result) last = result;
  }
  XP_NODE_INFO* info = nullptr;
  xpReadNode(root, &info);
  uint8_t* buf = nullptr;
  uint64_t bufSize = 0;
  xpSerializeDoc(doc, nullptr, &buf, &bufSize, XP_SERIALIZE_IMAGE);
  tvx::fuzz::CheckRoundTrip(*tvx::api::AnyFlatDoc(doc)->EngineDocument());
  xpCloseDoc(doc);
  return 0;
}
