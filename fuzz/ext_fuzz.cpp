// The extension on arbitrary bytes: TvxLoadBytes with any options, then the
// failure slot must say NONE after a load and a kind after a failure; a
// document that loads is serialized by the byte protocol with any save
// options (both calls must agree) and must load again from that text, walked
// with TvxGetRelative (every node of a known kind) and evaluated; the
// UTF-8 conversions must round-trip whatever they accept.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "include/zyrkaltarvex.h"

using tvx::fuzz::Check;

namespace {

constexpr uint32_t kMaxNodes = 10000;

uint32_t LastLoadKind() {
  TVX_FAILURE_INFO info{};
  uint32_t code = 99;
  TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
  Check(code == RC_OK);
  return info.kind;
}

std::vector<uint8_t> Serialized(HTVXDOC doc, uint32_t options) {
  uint32_t code = 99;
  const uint64_t size = TvxSerialize(doc, options, nullptr, 0, &code);
  if (code != RC_OK) return {};
  std::vector<uint8_t> text(size);
  uint32_t fillCode = 99;
  Check(TvxSerialize(doc, options, text.data(), size, &fillCode) == size && fillCode == RC_OK);
  return text;
}

// Every node below the document node, depth first without recursion; each
// handle is released as the walk leaves it.
void Walk(HTVXDOC doc) {
  uint32_t code = 99;
  PNODE node = GetDocumentElement(doc, &code);
  for (uint32_t visited = 0; node != nullptr && visited < kMaxNodes; ++visited) {
    uint32_t kind = 0;
    Check(TvxGetNodeKind(node, &kind) == RC_OK);
    Check(kind == TVX_NODE_ELEMENT || kind == TVX_NODE_TEXT || kind == TVX_NODE_CDATA ||
          kind == TVX_NODE_COMMENT || kind == TVX_NODE_PROCESSING_INSTRUCTION);
    TvxGetNodeString(node, nullptr, 0, &code);
    Check(code == RC_OK);
    PNODE next = nullptr;
    Check(TvxGetRelative(node, TVX_FIRST_CHILD, &next) == RC_OK);
    PNODE at = node;
    while (next == nullptr) {
      Check(TvxGetRelative(at, TVX_NEXT_SIBLING, &next) == RC_OK);
      if (next != nullptr) break;
      PNODE up = nullptr;
      Check(TvxGetRelative(at, TVX_PARENT, &up) == RC_OK);
      DeleteNode(at);
      at = up;
      if (at == nullptr || (TvxGetNodeKind(at, &kind) == RC_OK && kind == TVX_NODE_DOCUMENT)) break;
    }
    DeleteNode(at);
    node = next;
  }
  DeleteNode(node);
}

void Evaluate(HTVXDOC doc) {
  for (const char16_t* xpath : {u"count(//node())", u"string(/*)", u"//@*", u"boolean(//*[2])"}) {
    HTVXRESULT result = nullptr;
    Check(TvxEvaluate(doc, nullptr, xpath, nullptr, &result) == RC_OK);
    uint32_t code = 99;
    const uint64_t count = TvxGetResultNodeCount(result, &code);
    for (uint64_t i = 0; i < count && i < 16; ++i) {
      PNODE node = nullptr;
      Check(TvxGetResultNode(result, i, &node) == RC_OK);
      TvxSerializeNode(node, nullptr, 0, &code);
      Check(code == RC_OK);
      DeleteNode(node);
    }
    TvxFreeResult(result);
  }
}

void RoundTripUtf8(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  uint32_t code = 99;
  const uint64_t units = TvxUtf8ToUtf16(text, size, nullptr, 0, &code);
  if (code != RC_OK) return;
  std::u16string utf16(units + 1, u'\0');
  Check(TvxUtf8ToUtf16(text, size, utf16.data(), utf16.size(), &code) == units && code == RC_OK);
  std::string back(size + 1, '\0');
  Check(TvxUtf16ToUtf8(utf16.data(), units, back.data(), back.size(), &code) == size);
  Check(code == RC_OK && back.compare(0, size, text, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t loadOptions = data[0] & (TVX_LOAD_KEEP_BLANKS | TVX_LOAD_IMAGE);
  const uint32_t saveOptions = (data[0] >> 2) & (TVX_SAVE_LF | TVX_SAVE_INDENT);
  ++data;
  --size;
  RoundTripUtf8(data, size);
  uint32_t code = 99;
  HTVXDOC doc = TvxLoadBytes(data, size, loadOptions, &code);
  if (doc == nullptr) {
    Check(code != RC_OK && LastLoadKind() != TVX_FAILURE_NONE);
    return 0;
  }
  Check(code == RC_OK && LastLoadKind() == TVX_FAILURE_NONE);
  const std::vector<uint8_t> text = Serialized(doc, saveOptions);
  if (!text.empty()) {
    HTVXDOC again = TvxLoadBytes(text.data(), text.size(), loadOptions & TVX_LOAD_KEEP_BLANKS, &code);
    Check(again != nullptr);
    DeleteDoc(again);
  }
  Walk(doc);
  Evaluate(doc);
  DeleteDoc(doc);
  return 0;
}
