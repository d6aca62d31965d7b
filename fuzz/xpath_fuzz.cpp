// XPath expressions from the input over one fixed document, through the flat
// functions (SelectNodes, SelectNodesInElement, by the two-call protocol)
// and the traverser functions (xpXPathSelectNodes with namespace
// declarations from the input, xpGetChild).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_documents.h"
#include "fuzz/fuzz_input.h"
#include "include/zyrkaltarvex.h"

using tvx::fuzz::Check;
using tvx::fuzz::FuzzInput;

namespace {

// Builds a fresh document for each input, so no state carries over between runs; a malformed
// expression only yields a non-OK code, while a failed Check means a broken promise of the
// library.
void SelectFlat(const std::u16string& xpath) {
  uint32_t code = 99;
  HTVXDOC doc = CreateDocByBin(tvx::fuzz::FixedImageBytes(), tvx::fuzz::kFixedImage.size(), 1,
                               &code);
  Check(doc != nullptr);
  uint64_t count = 0;
  if (SelectNodes(doc, xpath.c_str(), nullptr, 0, &count) == RC_OK && count) {
    std::vector<PNODE> nodes(count, nullptr);
    uint64_t got = 0;
    // The document has not changed since the count query, so a second call with exactly that many
    // entries must succeed and fill them all.
    Check(SelectNodes(doc, xpath.c_str(), nodes.data(), count, &got) == RC_OK && got == count);
    for (PNODE n : nodes) DeleteNode(n);
  }
  PNODE root = GetDocumentElement(doc, &code);
  PNODE one = nullptr;
  count = 0;
  // With room for one handle, two or more matches give RC_BUFFER_SHORT and write nothing, so only
  // RC_OK leaves a handle to release.
  if (SelectNodesInElement(root, xpath.c_str(), &one, 1, &count) == RC_OK) DeleteNode(one);
  DeleteNode(root);
  DeleteDoc(doc);
}

void SelectTraverser(const std::u16string& xpath, const std::u16string* namespaces) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  Check(xpCreateDoc(&doc, &root, nullptr, tvx::fuzz::FixedImageBytes(),
                    tvx::fuzz::kFixedImage.size(), nullptr) == RC_OK);
  HXPTRAVERSER list =
      xpXPathSelectNodes(root, xpath.c_str(), namespaces ? namespaces->c_str() : nullptr);
  uint64_t count = xpListGetCount(list);
  for (HXPTRAVERSER t = list; t; t = xpListGetNext(t)) {
    // Bounds the walk by the reported count: with 3 entries, a fourth would find count at 0 and
    // fail.
    Check(count-- > 0);
    XP_NODE_INFO* info = nullptr;
    xpReadNode(t, &info);
  }
  xpGetChild(root, xpath.c_str());
  // Releases the lists and records too, so none are freed singly.
  xpCloseDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool withNamespaces = in.Flag();
  std::u16string namespaces = withNamespaces ? in.Text(128) : std::u16string();
  // Must come last, as it takes whatever input remains.
  const std::u16string xpath = in.Rest();
  SelectFlat(xpath);
  SelectTraverser(xpath, withNamespaces ? &namespaces : nullptr);
  return 0;
}
