// Selection and evaluation: the compiled form from the document's cache (or
// compiled now), evaluated from the context node, the result filtered to
// the nodes a caller may hold. The last selection is kept per document,
// keyed by tree, context node, expression, selection namespaces and
// revision, so that the count-then-fill pattern of the callers evaluates
// once.
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/xpath.h"
#include "libtarvex/engine/native/xpath_errors.h"
#include "libtarvex/engine/native/xpath_eval.h"
#include "libtarvex/engine/native/xpath_failure.h"
#include "libtarvex/engine/native/xpath_optimize.h"
#include "libtarvex/engine/native/xpath_parser.h"
#include "libtarvex/engine/native/xpath_select.h"
#include "platform/utf.h"

namespace tvx::engine::native {

using xpath::Compiled;

struct XPathCache::Entries {
  static constexpr size_t kMax = 64;
  std::unordered_map<std::string, std::shared_ptr<const Compiled>> compiled;
  std::deque<std::string> arrival;  // oldest first

  struct LastSelection {
    const DomTree* tree = nullptr;
    const TNode* context = nullptr;
    std::u16string expression;
    uint64_t generation = 0;
    uint64_t revision = 0;
    std::shared_ptr<const std::vector<TNode*>> nodes;
  } last;
};

XPathCache::XPathCache() : entries_(std::make_unique<Entries>()) {}
XPathCache::~XPathCache() = default;

namespace {

// The compiled form of `text`, null with the failure noted when it does not
// compile.
std::shared_ptr<const Compiled> CompiledFor(XPathCache* cache, const std::string& text) {
  if (cache != nullptr) {
    const auto it = cache->entries().compiled.find(text);
    if (it != cache->entries().compiled.end()) return it->second;
  }
  auto compiled = std::make_shared<Compiled>();
  xpath::CompileFailure failure;
  if (!xpath::Compile(text, *compiled, failure)) {
    const uint64_t position =
        platform::Utf8ToUtf16Length(reinterpret_cast<const uint8_t*>(text.data()), failure.offset) + 1;
    xpath::NoteError(failure.error, failure.firstError, position);
    return nullptr;
  }
  xpath::Optimize(*compiled);
  if (cache != nullptr) {
    XPathCache::Entries& entries = cache->entries();
    if (entries.arrival.size() >= XPathCache::Entries::kMax) {
      entries.compiled.erase(entries.arrival.front());
      entries.arrival.pop_front();
    }
    entries.compiled.emplace(text, compiled);
    entries.arrival.push_back(text);
  }
  return compiled;
}

// Whether a caller may hold the node of a result: no namespace node but a
// declaration that is the context node itself, no entity reference.
bool IsResultNode(const TNode* n, const TNode* context) noexcept {
  if ((n->flags & xpath::kAxisNamespaceNode) != 0) return false;
  if (n->kind == Kind::kNamespace) return n == context;
  return n->kind != Kind::kEntityReference;
}

}  // namespace

XPathScope ScopeOf(DomTree& tree, XPathCache* cache) noexcept {
  return XPathScope{tree.DocumentNode(), cache, dynamic_cast<const DocumentType*>(tree.store().Part())};
}

Status EvaluateXPath(const XPathScope& scope, TNode* context, const char16_t* xpath,
                     const XPathBindings& bindings, bool nodeSetOnly,
                     XPathResult& result) noexcept {
  xpath::ClearFailure();
  if (xpath == nullptr || (context == nullptr && scope.document == nullptr)) return kInvalidArg;
  if (context == nullptr) context = scope.document;
  try {
    const std::u16string_view expression(xpath);
    const std::string text = platform::Utf16ToUtf8(expression);
    const std::shared_ptr<const Compiled> compiled = CompiledFor(scope.cache, text);
    if (!compiled) return kFail;
    if (platform::HasUnpairedSurrogate(expression)) {
      // A character that XML cannot hold (half a surrogate pair).
      xpath::NoteFailure(u"The expression cannot be evaluated.");
      return kFail;
    }
    xpath::Evaluator evaluator(*compiled, bindings, scope);
    xpath::Value value = evaluator.Run(context);
    result.nodes.clear();
    if (value.type != xpath::Value::Type::kNodeSet) {
      if (nodeSetOnly) {
        xpath::NoteFailure(u"The expression does not give a node set.");
        return kFail;
      }
      result.type = static_cast<XPathResult::Type>(static_cast<int>(value.type) + 1);
      result.boolean = xpath::ToBoolean(value);
      result.number = xpath::ToNumber(value);
      result.string = xpath::ToString(value);
      return kOk;
    }
    result.type = XPathResult::Type::kNodeSet;
    result.nodes = std::move(value.nodes);
    // Node tests never pass an entity reference, and a declaration is only
    // reached as the context node: without namespace nodes of the axis and
    // from another context, every node is a result.
    if (evaluator.MadeNamespaceNodes() || context->kind == Kind::kEntityReference) {
      std::erase_if(result.nodes, [context](const TNode* n) { return !IsResultNode(n, context); });
    }
    if (!nodeSetOnly) {
      result.boolean = !result.nodes.empty();
      result.string = result.boolean ? xpath::StringValue(result.nodes.front()) : std::string();
      result.number = xpath::ParseNumber(result.string);
    }
    return kOk;
  } catch (const xpath::EvalError& e) {
    if (e.error == xpath::kNoErrorNumber) {
      xpath::NoteFailure(u"The expression cannot be evaluated.");
    } else {
      xpath::NoteError(e.error, e.error, 0);
    }
    return kFail;
  } catch (...) {
    result.nodes.clear();
    return kOutOfMemory;
  }
}

Status SelectNodeSet(DomTree& tree, TNode* context, const char16_t* xpath,
                     std::shared_ptr<const std::vector<TNode*>>& nodes) noexcept {
  nodes.reset();
  xpath::ClearFailure();
  if (xpath == nullptr) return kInvalidArg;
  try {
    DocImpl& doc = tree.doc();
    std::shared_ptr<XPathCache>& slot = doc.XPathCacheSlot();
    if (!slot) slot = std::make_shared<XPathCache>();
    XPathCache::Entries::LastSelection& last = slot->entries().last;
    if (last.nodes && last.tree == &tree && last.context == context &&
        last.revision == doc.Revision() && last.generation == doc.SelectionGeneration() &&
        last.expression == xpath) {
      nodes = last.nodes;
      return kOk;
    }
    XPathResult result;
    const Status s = EvaluateXPath(ScopeOf(tree, slot.get()), context, xpath,
                                   doc.SelectionNamespaces(), true, result);
    if (s != kOk) return s;
    auto found = std::make_shared<const std::vector<TNode*>>(std::move(result.nodes));
    last.nodes.reset();
    last.expression = xpath;
    last.tree = &tree;
    last.context = context;
    last.revision = doc.Revision();
    last.generation = doc.SelectionGeneration();
    last.nodes = found;
    nodes = std::move(found);
    return kOk;
  } catch (...) {
    nodes.reset();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
