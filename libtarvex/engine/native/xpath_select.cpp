// Selection and evaluation: the compiled form from the document's cache,
// the thread's recent ones, or compiled now, evaluated from the context node, the result filtered to
// the nodes a caller may hold. The last selection is kept per document,
// keyed by tree, context node, expression, selection namespaces and
// revision, so that the count-then-fill pattern of the callers evaluates
// once.
#include <memory>
#include <string>
#include <string_view>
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

namespace {

// A compiled expression with its text as the caller gave it (UTF-16),
// shared by the caches that hold it: a repeated expression is found without
// converting it again.
struct CompiledText {
  std::u16string text;
  bool unpairedSurrogate = false;  // a character XML cannot hold: not evaluated
  Compiled compiled;
};
using CompiledRef = std::shared_ptr<const CompiledText>;

// Compiled expressions, a bounded number: a new one replaces the oldest.
template <size_t kMax>
class CompiledRing {
 public:
  const CompiledRef* Find(std::u16string_view text) const noexcept {
    for (const CompiledRef& e : entries_) {
      if (e != nullptr && e->text == text) return &e;
    }
    return nullptr;
  }
  void Keep(const CompiledRef& entry) noexcept {
    entries_[next_] = entry;
    next_ = (next_ + 1) % kMax;
  }

 private:
  CompiledRef entries_[kMax];
  size_t next_ = 0;
};

// The expressions this thread compiled last, for any document: requests
// that each load a new document and select with the same expressions
// compile them once. Compiled forms are never changed, so documents and
// threads may share them.
thread_local CompiledRing<16> t_recentlyCompiled;

}  // namespace

struct XPathCache::Entries {
  CompiledRing<64> compiled;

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

// The compiled form of `expression`: from the document's cache, from the
// thread's recent ones, or compiled now (and kept in both). Null, with the
// failure noted, when it does not compile.
CompiledRef CompiledFor(XPathCache* cache, std::u16string_view expression) {
  if (cache != nullptr) {
    if (const CompiledRef* found = cache->entries().compiled.Find(expression)) return *found;
  }
  CompiledRef entry;
  if (const CompiledRef* recent = t_recentlyCompiled.Find(expression)) {
    entry = *recent;
  } else {
    auto made = std::make_shared<CompiledText>();
    const std::string utf8 = platform::Utf16ToUtf8(expression);
    xpath::CompileFailure failure;
    if (!xpath::Compile(utf8, made->compiled, failure)) {
      const uint64_t position =
          platform::Utf8ToUtf16Length(reinterpret_cast<const uint8_t*>(utf8.data()), failure.offset) +
          1;
      xpath::NoteError(failure.error, failure.firstError, position);
      return nullptr;
    }
    xpath::Optimize(made->compiled);
    made->text = expression;
    made->unpairedSurrogate = platform::HasUnpairedSurrogate(expression);
    entry = std::move(made);
    t_recentlyCompiled.Keep(entry);
  }
  if (cache != nullptr) cache->entries().compiled.Keep(entry);
  return entry;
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
    const CompiledRef compiled = CompiledFor(scope.cache, std::u16string_view(xpath));
    if (!compiled) return kFail;
    if (compiled->unpairedSurrogate) {
      // A character that XML cannot hold (half a surrogate pair).
      xpath::NoteFailure(u"The expression cannot be evaluated.");
      return kFail;
    }
    xpath::Evaluator evaluator(compiled->compiled, bindings, scope);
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
