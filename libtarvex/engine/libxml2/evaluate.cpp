// XPath evaluation to any result type. Unlike selection it uses the
// namespaces given with the call, not the document's selection namespaces,
// and keeps no cache: each call evaluates.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <vector>

#include "libtarvex/engine/libxml2/engine_impl.h"
#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/libxml2/xml_text.h"
#include "libtarvex/engine/libxml2/xpath_support.h"

namespace tvx::engine {
namespace {

using detail::DocImpl;
using detail::NodeImpl;

struct XmlCharDeleter {
  void operator()(xmlChar* s) const noexcept { xmlFree(s); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharDeleter>;

// Takes ownership of a string made by libxml2 and frees it even when the conversion throws. Null
// is taken as a failed allocation.
std::u16string Take(xmlChar* text) {
  XmlString held(text);
  if (!held) throw std::bad_alloc();
  return detail::ToU16(held.get());
}

// The node set's nodes that a caller may hold, in document order, with the
// conversions of the set as XPath defines them on those nodes.
void TakeNodeSet(DocImpl& doc, xmlXPathObject* obj, XPathValue& value) {
  auto nodes = std::make_shared<std::vector<xmlNode*>>();
  if (xmlNodeSet* set = obj->nodesetval; set != nullptr && set->nodeNr > 0) {
    // A set need not arrive in document order, and the string and number below depend on which
    // node comes first.
    xmlXPathNodeSetSort(set);
    nodes->reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Filtering comes before the conversions, so a set holding only nodes of other types counts
      // as empty and gives false.
      if (detail::IsResultType(set->nodeTab[i]->type)) nodes->push_back(set->nodeTab[i]);
    }
  }
  value.type = XPathValue::Type::kNodeSet;
  value.boolean = !nodes->empty();
  if (value.boolean) {
    // Only the first node is converted: nodes with the texts "12" and "7" give true, 12 and "12".
    XmlString first(xmlXPathCastNodeToString(nodes->front()));
    if (!first) throw std::bad_alloc();
    value.number = xmlXPathCastStringToNumber(first.get());
    value.string = detail::ToU16(first.get());
  } else {
    value.number = xmlXPathCastStringToNumber(BAD_CAST "");
    value.string.clear();
  }
  // The list pins the document, which keeps these raw node pointers from being freed while it
  // lives.
  value.nodes = detail::MakeSnapshotList(doc, std::move(nodes));
}

bool TakeValue(DocImpl& doc, xmlXPathObject* obj, XPathValue& value) {
  switch (obj->type) {
    case XPATH_NODESET:
      TakeNodeSet(doc, obj, value);
      return true;
    case XPATH_BOOLEAN: value.type = XPathValue::Type::kBoolean; break;
    case XPATH_NUMBER: value.type = XPathValue::Type::kNumber; break;
    case XPATH_STRING: value.type = XPathValue::Type::kString; break;
    // Returns before anything is written, so the caller's value stays as it was.
    default: return false;
  }
  // Each conversion starts from the result itself, not from another conversion: the string "0"
  // gives true, 0 and "0".
  value.boolean = xmlXPathCastToBoolean(obj) != 0;
  value.number = xmlXPathCastToNumber(obj);
  value.string = Take(xmlXPathCastToString(obj));
  // Drops a list left in the value by an earlier use.
  value.nodes.reset();
  return true;
}

}  // namespace

Status Evaluate(Document* document, Node* context, const char16_t* xpath,
                const char16_t* namespaces, XPathValue& value) noexcept {
  // Cleared before the argument checks, so no early return leaves the reason of a former call
  // behind.
  detail::ClearXPathFailure();
  auto* doc = dynamic_cast<DocImpl*>(document);
  auto* contextImpl = dynamic_cast<NodeImpl*>(context);
  if (xpath == nullptr || (doc == nullptr && contextImpl == nullptr)) return kInvalidArg;
  if (context != nullptr && contextImpl == nullptr) return kInvalidArg;  // a declaration
  if (contextImpl != nullptr) {
    // Either argument may be null, but not both; when both are given, the node must belong to that
    // document.
    if (doc != nullptr && doc != &contextImpl->doc()) return kInvalidArg;
    doc = &contextImpl->doc();
  }
  try {
    std::vector<std::pair<std::string, std::string>> bindings;
    if (namespaces != nullptr && !detail::ParseSelectionNamespaces(namespaces, bindings)) {
      detail::NoteXPathFailure(u"The namespace declarations are malformed.");
      return kFail;
    }
    // Without a context node the document itself is the context, as xmlDoc begins with the same
    // fields as xmlNode.
    xmlNode* node = contextImpl != nullptr ? contextImpl->node()
                                           : reinterpret_cast<xmlNode*>(doc->xml());
    detail::XPathErrorCapture errors;
    detail::XPathObjectPtr obj;
    // The tree comes from the node, because a node held across a later load still belongs to the
    // earlier tree.
    const Status s = detail::CompileAndEvaluate(node->doc, node, bindings,
                                                detail::ToUtf8(xpath), errors, obj);
    if (s != kOk) return s;
    if (!TakeValue(*doc, obj.get(), value)) {
      detail::NoteXPathFailure(u"The expression gives a value of no XPath 1.0 type.");
      return kFail;
    }
    return kOk;
  } catch (...) {
    // The value may be half filled when something throws, so it is reset.
    value = XPathValue{};
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine
