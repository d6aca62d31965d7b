/*
 * Clones a libxml2 node or subtree into a given document with a loop in place of recursion.
 * CopySubtree walks the source in document order while parentCopy follows it through the copy. The
 * Copier makes the nodes one by one, and each is linked under its parent at once, so the owner of
 * the root frees them all when memory runs out. Parents must be copied first, because the Copier
 * remembers which new declaration stands for which source one.
 */
#include "libtarvex/engine/libxml2/deep_copy.h"

#include "libtarvex/engine/libxml2/namespaces.h"

#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace tvx::engine::detail {
namespace {

struct NodeDeleter {
  void operator()(xmlNode* n) const noexcept { xmlFreeNode(n); }
};

// Links `child` as the last child of `parent`; unlike xmlAddChild it never
// merges adjacent text nodes.
void LinkLast(xmlNode* parent, xmlNode* child) noexcept {
  child->parent = parent;
  child->prev = parent->last;
  if (parent->last != nullptr) {
    parent->last->next = child;
  } else {
    parent->children = child;
  }
  parent->last = child;
}

class Copier {
 public:
  explicit Copier(xmlDoc* doc) noexcept : doc_(doc) {}

  // Copies one node, not its children. Throws std::bad_alloc.
  xmlNode* CopyOne(const xmlNode* source) {
    if (source->type != XML_ELEMENT_NODE) {
      xmlNode* leaf = xmlDocCopyNode(const_cast<xmlNode*>(source), doc_, 1);
      if (leaf == nullptr) throw std::bad_alloc();
      return leaf;
    }
    std::unique_ptr<xmlNode, NodeDeleter> element(xmlNewDocNode(doc_, nullptr, source->name, nullptr));
    if (!element) throw std::bad_alloc();
    // Set before the names are mapped: Map hangs declarations from outside the subtree on root_,
    // which for the first element is the element itself.
    if (root_ == nullptr) root_ = element.get();
    xmlNs** tail = &element->nsDef;
    for (const xmlNs* ns = source->nsDef; ns != nullptr; ns = ns->next) {
      if (IsXml(ns)) continue;
      xmlNs* copy = NewNs(ns);
      *tail = copy;
      tail = &copy->next;
      declarations_[ns] = copy;  // may throw: the copy is already linked
    }
    // The element's own declarations are in the map by now, so a name bound by one of them finds
    // its copy and adds no second one to the root.
    element->ns = Map(source->ns);
    for (const xmlAttr* a = source->properties; a != nullptr; a = a->next) {
      std::string value;
      for (const xmlNode* t = a->children; t != nullptr; t = t->next) {
        if (t->content != nullptr) value += reinterpret_cast<const char*>(t->content);
      }
      if (xmlNewNsProp(element.get(), Map(a->ns), a->name, BAD_CAST value.c_str()) == nullptr) {
        throw std::bad_alloc();
      }
    }
    return element.release();
  }

 private:
  static bool IsXml(const xmlNs* ns) noexcept {
    return ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml");
  }
  static xmlNs* NewNs(const xmlNs* ns) {
    xmlNs* copy = NewDeclaration(ns->href, ns->prefix);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
  }

  // The copy's declaration for a source name's declaration. One from outside
  // the copied subtree is declared on the copy's root.
  xmlNs* Map(xmlNs* ns) {
    if (ns == nullptr || IsXml(ns)) return ns;
    auto it = declarations_.find(ns);
    if (it != declarations_.end()) return it->second;
    xmlNs* copy = NewNs(ns);
    xmlNs** tail = &root_->nsDef;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    // Remembered, so that ten names under one outer declaration add it to the root once.
    declarations_[ns] = copy;
    return copy;
  }

  xmlDoc* doc_;
  xmlNode* root_ = nullptr;  // the first element copied
  std::unordered_map<const xmlNs*, xmlNs*> declarations_;
};

}  // namespace

xmlNode* CopySubtree(const xmlNode* source, xmlDoc* doc, bool deep) noexcept {
  try {
    Copier copier(doc);
    std::unique_ptr<xmlNode, NodeDeleter> root(copier.CopyOne(source));
    if (!deep || source->type != XML_ELEMENT_NODE) return root.release();
    xmlNode* parentCopy = root.get();
    const xmlNode* cur = source->children;
    while (cur != nullptr) {
      xmlNode* copy = copier.CopyOne(cur);
      LinkLast(parentCopy, copy);
      if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
        parentCopy = copy;
        cur = cur->children;
        continue;
      }
      // Climbs to the nearest ancestor with a next sibling, parentCopy going up one step for each
      // step of cur. Where a holds b and d, and b holds c: after c, cur moves to b and parentCopy
      // from b's copy to a's, under which d is then linked.
      while (cur->next == nullptr) {
        cur = cur->parent;
        if (cur == source) return root.release();
        parentCopy = parentCopy->parent;
      }
      cur = cur->next;
    }
    return root.release();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tvx::engine::detail
