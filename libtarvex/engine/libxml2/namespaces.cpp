/*
 * Answers which names use a namespace prefix, vets new bindings, and edits declarations when a
 * subtree leaves its ancestors or a document is serialized. The passes over whole subtrees share
 * WalkElements, steered by the Step that the callback returns. LocalNamespaces works in two
 * phases: PrepareSubtree fills copies_, keyed by the original declaration's address, and
 * ApplyCopies looks up those same addresses, so the names must not be repointed in between.
 * DeclarationsAsWritten edits the live tree in its constructor and logs each edit in elements_ or
 * uris_, from which Undo restores it.
 */
#include "libtarvex/engine/libxml2/namespaces.h"

#include <libxml/uri.h>

#include <new>
#include <string>

namespace tvx::engine::detail {
namespace {

enum class Step { kDescend, kSkip, kStop };

xmlNode* ElementFrom(xmlNode* n) noexcept {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

// Visits the elements of the subtree in document order without recursion:
// enter(e) decides whether to go below e; leave(e) follows every enter(e)
// once e's subtree is done. False when enter stopped the walk.
template <class Enter, class Leave>
bool WalkElements(xmlNode* root, Enter enter, Leave leave) {
  xmlNode* cur = root;
  for (;;) {
    const Step step = enter(cur);
    // A stop returns at once, so the elements still open get no leave call.
    if (step == Step::kStop) return false;
    if (step == Step::kDescend) {
      if (xmlNode* child = ElementFrom(cur->children)) {
        cur = child;
        continue;
      }
    }
    // Climbs until some element has a next sibling. The root test comes before the sibling step,
    // which keeps the walk off root's own siblings. For r with children a and b the calls are
    // enter r, enter a, leave a, enter b, leave b, leave r.
    for (;;) {
      leave(cur);
      if (cur == root) return true;
      if (xmlNode* next = ElementFrom(cur->next)) {
        cur = next;
        break;
      }
      cur = cur->parent;
    }
  }
}

const xmlChar* kEmpty = BAD_CAST "";

bool SamePrefix(const xmlChar* a, const xmlChar* b) noexcept {
  return a == nullptr ? b == nullptr : b != nullptr && xmlStrEqual(a, b);
}

bool Declares(const xmlNode* element, const xmlChar* prefix) noexcept {
  for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (SamePrefix(ns->prefix, prefix)) return true;
  }
  return false;
}

bool IsXmlNamespace(const xmlNs* ns) noexcept {
  return ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml");
}

}  // namespace

bool PrefixUsedInScope(const xmlNode* element, const xmlChar* prefix, const xmlChar* uri) noexcept {
  auto* root = const_cast<xmlNode*>(element);
  // A name in no namespace is compared as kEmpty, so it does not count when `uri` equals that.
  auto counts = [&](const xmlNs* ns) {
    return uri == nullptr || !xmlStrEqual(ns != nullptr ? ns->href : kEmpty, uri);
  };
  auto enter = [&](xmlNode* e) {
    // The root is exempt because its own declaration of the prefix is the one being asked about.
    if (e != root && Declares(e, prefix)) return Step::kSkip;  // shadowed below
    const xmlNs* own = e->ns;
    // For the default namespace an element with no namespace counts too, since it is also written
    // without a prefix.
    const bool written = prefix == nullptr ? own == nullptr || own->prefix == nullptr
                                           : own != nullptr && SamePrefix(own->prefix, prefix);
    if (written && counts(own)) return Step::kStop;
    if (prefix != nullptr) {  // attributes never take the default namespace
      for (const xmlAttr* a = e->properties; a != nullptr; a = a->next) {
        if (a->ns != nullptr && SamePrefix(a->ns->prefix, prefix) && counts(a->ns)) return Step::kStop;
      }
    }
    return Step::kDescend;
  };
  return !WalkElements(root, enter, [](xmlNode*) {});
}

xmlNs* NewDeclaration(const xmlChar* href, const xmlChar* prefix) noexcept {
  xmlNs* ns = xmlNewNs(nullptr, href, prefix);
  if (ns != nullptr && ((href != nullptr && ns->href == nullptr) ||
                        (prefix != nullptr && ns->prefix == nullptr))) {
    xmlFreeNs(ns);
    return nullptr;
  }
  return ns;
}

bool IsNamespaceName(const xmlChar* uri) noexcept {
  if (uri == nullptr || *uri == 0) return true;
  xmlURI* parsed = xmlParseURI(reinterpret_cast<const char*>(uri));
  if (parsed == nullptr) return false;
  xmlFreeURI(parsed);
  return true;
}

// The reserved URIs are refused for the default namespace as well. An empty URI passes with a null
// prefix but fails with "p". With a prefix given, `uri` must not be null, as the last test reads
// its first character.
bool IsAcceptableBinding(const xmlChar* prefix, const xmlChar* uri) noexcept {
  static const xmlChar* const kXmlnsUri = BAD_CAST "http://www.w3.org/2000/xmlns/";
  if (xmlStrEqual(uri, XML_XML_NAMESPACE) || xmlStrEqual(uri, kXmlnsUri)) return false;
  if (!IsNamespaceName(uri)) return false;
  if (prefix == nullptr) return true;
  return *uri != 0 && !xmlStrEqual(prefix, BAD_CAST "xml") && !xmlStrEqual(prefix, BAD_CAST "xmlns");
}

// ---- LocalNamespaces ----

void LocalNamespaces::FreeUnusedCopies() noexcept {
  for (auto& entry : *copies_) {
    // Used copies are linked into the tree, which owns them from then on. If ApplyCopies never
    // ran, this frees every copy.
    if (!entry.second.used) xmlFreeNs(entry.second.ns);
  }
}

void LocalNamespaces::PrepareSubtree(const xmlNode* root) {
  // A declaration inside the subtree is on an ancestor-or-self of the names
  // that use it, so it has been seen by the time they are. Both tables are
  // made only when needed: most subtrees use no namespace.
  std::optional<std::unordered_map<const xmlNs*, bool>> inside;
  auto need = [&](const xmlNs* ns) {
    if (ns == nullptr || IsXmlNamespace(ns) || (inside && inside->count(ns) != 0)) return;
    if (!copies_) copies_.emplace();
    // The map entry comes before the copy, so a throwing insert leaks nothing. Many names sharing
    // one outer declaration get a single copy, and a failed copy takes its entry out again.
    auto [it, added] = copies_->try_emplace(ns);
    if (!added) return;
    it->second.ns = NewDeclaration(ns->href, ns->prefix);
    if (it->second.ns == nullptr) {
      copies_->erase(it);
      throw std::bad_alloc();
    }
  };
  auto enter = [&](xmlNode* e) {
    for (const xmlNs* ns = e->nsDef; ns != nullptr; ns = ns->next) {
      if (!inside) inside.emplace();
      inside->emplace(ns, true);
    }
    need(e->ns);
    for (const xmlAttr* a = e->properties; a != nullptr; a = a->next) need(a->ns);
    return Step::kDescend;
  };
  WalkElements(const_cast<xmlNode*>(root), enter, [](xmlNode*) {});
}

void LocalNamespaces::ApplyCopies(xmlNode* root) noexcept {
  if (root->type != XML_ELEMENT_NODE) return;
  auto repoint = [&](xmlNs*& ref) {
    if (ref == nullptr) return;
    // A name bound by a declaration inside the subtree has no entry here and keeps its pointer.
    auto it = copies_->find(ref);
    if (it == copies_->end()) return;
    ref = it->second.ns;
    it->second.used = true;
  };
  auto enter = [&](xmlNode* e) {
    repoint(e->ns);
    for (xmlAttr* a = e->properties; a != nullptr; a = a->next) repoint(a->ns);
    return Step::kDescend;
  };
  WalkElements(root, enter, [](xmlNode*) {});
  // Copies go behind the declarations root already has; each new copy has a null next, so the list
  // stays terminated.
  xmlNs** tail = &root->nsDef;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (auto& entry : *copies_) {
    if (!entry.second.used) continue;
    *tail = entry.second.ns;
    tail = &entry.second.ns->next;
  }
}

// ---- DeclarationsAsWritten ----

bool DeclarationsNeedAdjusting(const xmlNode* element) noexcept {
  for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (ns->href == nullptr) continue;
    // This is only a possible change: a default namespace matters if an element in no namespace
    // lies below, which is not checked here.
    if (ns->prefix == nullptr && *ns->href != 0) return true;
    if (xmlStrchr(ns->href, '&') != nullptr) return true;
  }
  return false;
}

DeclarationsAsWritten::DeclarationsAsWritten(xmlDoc* doc) {
  try {
    for (xmlNode* top = ElementFrom(doc->children); top != nullptr; top = ElementFrom(top->next)) {
      // The default namespace in force at each open element (null: none).
      std::vector<const xmlChar*> defaults{nullptr};
      auto enter = [&](xmlNode* e) {
        const xmlChar* current = defaults.back();
        for (const xmlNs* ns = e->nsDef; ns != nullptr; ns = ns->next) {
          if (ns->prefix == nullptr) current = ns->href;
        }
        // `current` may point at a URI replaced here; it stays valid because uris_ keeps the
        // original string.
        EscapeUris(e);
        if (e->ns == nullptr && current != nullptr && *current != 0) {
          // Room is made before the tree changes, so the push_back below cannot throw and leave an
          // unrecorded declaration. Requested capacity goes from 0 to 8, then 24.
          if (elements_.size() == elements_.capacity()) elements_.reserve(elements_.size() * 2 + 8);
          xmlNs* undeclare = NewDeclaration(kEmpty, nullptr);
          if (undeclare == nullptr) throw std::bad_alloc();
          undeclare->next = e->nsDef;
          e->nsDef = undeclare;
          elements_.push_back(e);
          current = nullptr;
        }
        defaults.push_back(current);
        return Step::kDescend;
      };
      WalkElements(top, enter, [&](xmlNode*) { defaults.pop_back(); });
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    Undo();
    throw;
  }
}

void DeclarationsAsWritten::EscapeUris(xmlNode* element) {
  for (xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
    if (ns->href == nullptr || xmlStrchr(ns->href, '&') == nullptr) continue;
    std::string escaped;
    for (const xmlChar* c = ns->href; *c != 0; ++c) {
      // "a&b" becomes "a&amp;b".
      if (*c == '&') escaped += "&amp;"; else escaped.push_back(static_cast<char>(*c));
    }
    // Reserving first means that emplace_back cannot throw and leak the new copy.
    uris_.reserve(uris_.size() + 1);
    xmlChar* copy = xmlStrdup(reinterpret_cast<const xmlChar*>(escaped.c_str()));
    if (copy == nullptr) throw std::bad_alloc();
    uris_.emplace_back(ns, ns->href);
    ns->href = copy;
  }
}

DeclarationsAsWritten::~DeclarationsAsWritten() { Undo(); }

void DeclarationsAsWritten::Undo() noexcept {
  for (xmlNode* e : elements_) {
    // Relies on the temporary declaration still being first in the list, so nothing may be put
    // ahead of it while this object lives.
    xmlNs* undeclare = e->nsDef;
    e->nsDef = undeclare->next;
    undeclare->next = nullptr;
    xmlFreeNs(undeclare);
  }
  elements_.clear();
  for (auto& [ns, uri] : uris_) {
    // Frees the escaped copy and gives the original string back to the declaration.
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = uri;
  }
  uris_.clear();
}

}  // namespace tvx::engine::detail
