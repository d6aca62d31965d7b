// XPath evaluation to any result type. Unlike selection it uses the
// namespaces given with the call, not the document's selection namespaces,
// and keeps no result: each call evaluates.
#include <memory>
#include <vector>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/utf16_out.h"
#include "libtarvex/engine/native/xpath.h"
#include "libtarvex/engine/native/xpath_failure.h"
#include "libtarvex/engine/native/xpath_select.h"
#include "libtarvex/engine/selection_namespaces.h"

namespace tvx::engine::native {

Status Evaluate(Document* document, Node* context, const char16_t* xpath,
                const char16_t* namespaces, XPathValue& value) noexcept {
  // Clears the failure noted by an earlier call, so that it is not taken for this one's.
  xpath::ClearFailure();
  auto* doc = dynamic_cast<DocImpl*>(document);
  NodeImpl* node = NativeNode(context);
  // Either argument may be null, but not both: a context node brings its own document.
  if (xpath == nullptr || (doc == nullptr && node == nullptr)) return kInvalidArg;
  if (context != nullptr && (node == nullptr || node->node()->kind == Kind::kNamespace)) {
    return kInvalidArg;  // another engine's node, or a declaration
  }
  if (node != nullptr) {
    // A node of another document is refused when both are given.
    if (doc != nullptr && doc != &node->doc()) return kInvalidArg;
    doc = &node->doc();
  }
  try {
    XPathBindings bindings;
    if (namespaces != nullptr &&
        !ParseSelectionNamespaces(namespaces, bindings,
                                  [](const std::string& prefix) { return IsNCName(prefix); })) {
      xpath::NoteFailure(u"The namespace declarations are malformed.");
      return kFail;
    }
    // A context node is evaluated in the tree it belongs to; only without one is the document's
    // current tree used, from its document node.
    DomTree& tree = node != nullptr ? node->tree() : doc->Current();
    // A reference, so the cache made on first use stays with the document for later calls.
    std::shared_ptr<XPathCache>& slot = doc->XPathCacheSlot();
    if (!slot) slot = std::make_shared<XPathCache>();
    XPathResult result;
    const Status s = EvaluateXPath(ScopeOf(tree, slot.get()),
                                   node != nullptr ? node->node() : tree.DocumentNode(), xpath,
                                   bindings, false, result);
    // Up to here `value` is untouched, so a failed evaluation leaves the caller's value as it was.
    if (s != kOk) return s;
    // Cast by number: the two enums must keep the same values for the same types.
    value.type = static_cast<XPathValue::Type>(static_cast<int>(result.type));
    value.boolean = result.boolean;
    value.number = result.number;
    AssignUtf16(value.string, result.string);
    // Drops nodes left from an earlier use of `value`; only a node set fills them again.
    value.nodes.reset();
    if (result.type == XPathResult::Type::kNodeSet) {
      value.nodes = MakeSnapshotList(
          tree, std::make_shared<const std::vector<TNode*>>(std::move(result.nodes)));
    }
    return kOk;
  } catch (...) {
    // The exception may come after some fields were set, so the value is reset as a whole.
    value = XPathValue{};
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
