// XPath 1.0 selection and the selection properties.
//
// Results are the node set in document order. Namespace nodes (from the
// namespace axis) are left out: the engine has no node object for them.
// The last evaluation is kept per document, keyed by context node,
// expression, selection namespaces and revision, so that the count-then-fill
// pattern of the callers evaluates once.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string_view>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/libxml2/error_capture.h"
#include "libtarvex/engine/libxml2/xml_text.h"
#include "libtarvex/engine/libxml2/xpath_axes.h"
#include "libtarvex/engine/libxml2/xpath_support.h"

namespace tvx::engine::detail {

struct XPathCache {
  const void* context = nullptr;  // the context node's identity
  std::string expression;
  uint64_t generation = 0;
  uint64_t revision = 0;
  std::shared_ptr<const std::vector<xmlNode*>> nodes;
  int64_t contextAt = -1;  // where a namespace context node stood in the result
};

Status CompileAndEvaluate(xmlDoc* tree, xmlNode* context,
                          const std::vector<std::pair<std::string, std::string>>& bindings,
                          const std::string& expression, const XPathErrorCapture& errors,
                          XPathObjectPtr& obj) {
  std::unique_ptr<xmlXPathContext, XPathContextDeleter> ctx(xmlXPathNewContext(tree));
  if (!ctx) return kOutOfMemory;
  ctx->node = context;
  for (const auto& [prefix, uri] : bindings) {
    if (xmlXPathRegisterNs(ctx.get(), X(prefix), X(uri)) != 0) return kOutOfMemory;
  }
  std::unique_ptr<xmlXPathCompExpr, CompDeleter> comp(xmlXPathCtxtCompile(ctx.get(), X(expression)));
  if (comp) obj.reset(EvaluateXPath(ctx.get(), comp.get(), expression));
  if (!obj) {
    NoteXPathFailure(ctx.get(), expression, errors.Message());
    return kFail;
  }
  return kOk;
}

bool IsResultType(xmlElementType t) noexcept {
  switch (t) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
      return true;
    default:
      return false;  // namespace nodes, and anything of a document type
  }
}

Status DocImpl::SetProperty(const char16_t* name, const char16_t* value) noexcept {
  try {
    return SetSelectionProperty(name, value, [](const std::string& prefix) { return IsNCName(prefix); },
                                selectionNs_, selectionGeneration_);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::Select(xmlNode* context, const char16_t* xpath, Ref<NodeList>& result) noexcept {
  return SelectFrom(context->doc, context, context, xpath, result, nullptr);
}

namespace {

// A namespace node of a result (libxml2 hands out copies) that stands for
// the namespace context node `context`.
bool IsContextNamespace(const xmlNode* node, const xmlNode* context) {
  if (node->type != XML_NAMESPACE_DECL || context->type != XML_NAMESPACE_DECL) return false;
  const auto* a = reinterpret_cast<const xmlNs*>(node);
  const auto* b = reinterpret_cast<const xmlNs*>(context);
  return a->next == b->next && xmlStrEqual(a->prefix, b->prefix) && xmlStrEqual(a->href, b->href);
}

// Where a namespace node goes among `nodes` (in document order): after its
// element and what precedes it, before the element's attributes and content.
int64_t PlaceOfNamespace(const std::vector<xmlNode*>& nodes, const xmlNode* ns) {
  auto* element = reinterpret_cast<xmlNode*>(reinterpret_cast<const xmlNs*>(ns)->next);
  if (element == nullptr || element->type != XML_ELEMENT_NODE) return 0;
  int64_t at = 0;
  while (at < static_cast<int64_t>(nodes.size()) &&
         xmlXPathCmpNodes(nodes[static_cast<size_t>(at)], element) >= 0) {
    ++at;
  }
  return at;
}

}  // namespace

Status DocImpl::SelectFrom(xmlDoc* tree, xmlNode* context, const void* key, const char16_t* xpath,
                           Ref<NodeList>& result, int64_t* contextAt) noexcept {
  result.reset();
  if (contextAt != nullptr) *contextAt = -1;
  ClearXPathFailure();
  if (xpath == nullptr) return kInvalidArg;
  try {
    std::string expression = ToUtf8(xpath);
    const XPathCache* cache = xpathCache_.get();
    if (cache != nullptr && cache->context == key && cache->revision == revision_ &&
        cache->generation == selectionGeneration_ && cache->expression == expression) {
      if (contextAt != nullptr) *contextAt = cache->contextAt;
      result = MakeSnapshotList(*this, cache->nodes);
      return kOk;
    }
    XPathErrorCapture errors;
    XPathObjectPtr obj;
    const Status s = CompileAndEvaluate(tree, context, selectionNs_, expression, errors, obj);
    if (s != kOk) return s;
    if (obj->type != XPATH_NODESET) {
      NoteXPathFailure(u"The expression does not give a node set.");
      return kFail;
    }
    auto nodes = std::make_shared<std::vector<xmlNode*>>();
    if (xmlNodeSet* set = obj->nodesetval; set != nullptr && set->nodeNr > 0) {
      if (!EvaluatedAsCompiled(expression)) xmlXPathNodeSetSort(set);
      // The nodes of a large set have left the cache since the evaluation:
      // their types are asked for a few nodes ahead. A set of result types
      // alone (the usual case) is copied at once.
      constexpr int kAhead = 16;
      const int n = set->nodeNr;
      int i = 0;
      for (; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&set->nodeTab[i + kAhead]->type);
        if (!IsResultType(set->nodeTab[i]->type)) break;
      }
      nodes->reserve(static_cast<size_t>(n));
      nodes->assign(set->nodeTab, set->nodeTab + i);
      for (; i < n; ++i) {
        if (IsResultType(set->nodeTab[i]->type)) {
          nodes->push_back(set->nodeTab[i]);
        } else if (contextAt != nullptr && IsContextNamespace(set->nodeTab[i], context)) {
          *contextAt = 0;
        }
      }
    }
    if (contextAt != nullptr && *contextAt == 0) *contextAt = PlaceOfNamespace(*nodes, context);
    auto fresh = std::make_shared<XPathCache>();
    fresh->context = key;
    fresh->expression = std::move(expression);
    fresh->generation = selectionGeneration_;
    fresh->revision = revision_;
    fresh->nodes = nodes;
    fresh->contextAt = contextAt != nullptr ? *contextAt : -1;
    xpathCache_ = std::move(fresh);
    result = MakeSnapshotList(*this, std::move(nodes));
    return kOk;
  } catch (...) {
    result.reset();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::detail
