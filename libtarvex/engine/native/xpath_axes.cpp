// The thirteen axes over the native tree, in each axis's order, with the
// node tests. Attributes and namespace nodes have no children and no
// siblings; following:: from one starts at its element's first child
// (XPath 1.0 places them after their element's start), preceding:: is its
// element's. Namespace declarations are never attribute-axis nodes; the
// namespace axis gives nodes made for the evaluation.
#include <string>

#include "libtarvex/engine/native/xpath_eval.h"

namespace tvx::engine::native::xpath {
namespace {

bool HasChildren(const TNode* n) noexcept {
  return n->kind == Kind::kElement || n->kind == Kind::kDocument;
}
bool IsAttributeLike(const TNode* n) noexcept {
  return n->kind == Kind::kAttribute || n->kind == Kind::kNamespace;
}

// The node after `n` in document order within the subtree of `top`
// (attributes aside), or null.
const TNode* NextInSubtree(const TNode* n, const TNode* top) noexcept {
  if (n->first() != nullptr && HasChildren(n)) return n->first();
  while (n != top && n->next() == nullptr) n = n->parent();
  return n == top ? nullptr : n->next();
}

// The node before `n` in document order (attributes aside): the last
// descendant of its previous sibling, else its parent.
TNode* PreviousInDocument(const TNode* n) noexcept {
  if (n->prev() == nullptr) return n->parent();
  TNode* p = n->prev();
  while (HasChildren(p) && p->last() != nullptr) p = p->last();
  return p;
}

// Equal bytes: names and short values compared inline rather than by a call.
bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

// The value first: it tells most attributes apart by its length alone.
bool Evaluator::HasAttribute(const AttributeTest& test, std::string_view uri, const TNode* n) const noexcept {
  if (n->kind != Kind::kElement) return false;
  for (const TNode* a = n->attributes(); a != nullptr; a = a->next()) {
    if (SameText(a->value().view(), test.text) && Passes(*test.attribute, uri, a)) return true;
  }
  return false;
}

bool Evaluator::Passes(const Expr& step, std::string_view uri, const TNode* n) const noexcept {
  const Kind principal = step.axis == Axis::kAttribute   ? Kind::kAttribute
                         : step.axis == Axis::kNamespace ? Kind::kNamespace
                                                         : Kind::kElement;
  switch (step.test) {
    case Test::kAll: return n->kind == principal;
    case Test::kPrefixAll: return n->kind == principal && principal != Kind::kNamespace && n->uri().view() == uri;
    case Test::kName:
      if (n->kind != principal || n->name() == nullptr) return false;
      if (principal == Kind::kNamespace) return uri.empty() && DeclaredPrefix(n) == step.text;
      // The nodes of a step mostly share a few names: the last name record
      // found to match is known to without comparing its bytes again.
      if (const Name* name = n->name(); name != matched_.name || &step != matched_.step) {
        if (!SameText(name->local.view(), step.text)) return false;
        matched_ = {&step, name};
      }
      return SameText(n->uri().view(), uri);
    case Test::kNode: return n->kind != Kind::kEntityReference;
    case Test::kText: return n->kind == Kind::kText || n->kind == Kind::kCData;
    case Test::kComment: return n->kind == Kind::kComment;
    case Test::kPI: return n->kind == Kind::kProcessingInstruction;
    case Test::kPINamed:
      return n->kind == Kind::kProcessingInstruction && n->name() != nullptr &&
             n->name()->qname.view() == step.text;
  }
  return false;
}

void Evaluator::Collect(const Expr& step, std::string_view uri, TNode* node, NodeSet& out,
                        const AttributeTest* keep) {
  auto take = [&](TNode* n) {
    if (Passes(step, uri, n) && (keep == nullptr || HasAttribute(*keep, std::string_view(), n))) out.push_back(n);
  };
  switch (step.axis) {
    case Axis::kSelf: take(node); return;
    case Axis::kChild:
      if (!HasChildren(node)) return;
      for (TNode* c = node->first(); c != nullptr; c = c->next()) take(c);
      return;
    case Axis::kParent:
      if (node->parent() != nullptr) take(node->parent());
      return;
    case Axis::kAncestorOrSelf: take(node); [[fallthrough]];
    case Axis::kAncestor:
      for (TNode* a = node->parent(); a != nullptr; a = a->parent()) take(a);
      return;
    case Axis::kDescendantOrSelf: take(node); [[fallthrough]];
    case Axis::kDescendant: {
      if (!HasChildren(node)) return;
      if (step.test == Test::kAll) {
        // The walk of //*: elements only, no test call per node.
        for (const TNode* d = node->first(); d != nullptr; d = NextInSubtree(d, node)) {
          if (d->kind == Kind::kElement && (keep == nullptr || HasAttribute(*keep, std::string_view(), d))) {
            out.push_back(const_cast<TNode*>(d));
          }
        }
        return;
      }
      for (const TNode* d = node->first(); d != nullptr; d = NextInSubtree(d, node)) {
        take(const_cast<TNode*>(d));
      }
      return;
    }
    case Axis::kFollowingSibling:
      if (IsAttributeLike(node)) return;
      for (TNode* s = node->next(); s != nullptr; s = s->next()) take(s);
      return;
    case Axis::kPrecedingSibling:
      if (IsAttributeLike(node)) return;
      for (TNode* s = node->prev(); s != nullptr; s = s->prev()) take(s);
      return;
    case Axis::kFollowing: {
      const TNode* from = node;
      if (IsAttributeLike(node)) {
        from = node->parent();
        if (from == nullptr) return;
        for (const TNode* d = from->first(); d != nullptr; d = NextInSubtree(d, from)) {
          take(const_cast<TNode*>(d));
        }
      }
      for (const TNode* a = from; a != nullptr; a = a->parent()) {
        for (const TNode* s = a->next(); s != nullptr; s = s->next()) {
          take(const_cast<TNode*>(s));
          for (const TNode* d = s->first(); d != nullptr && HasChildren(s);
               d = NextInSubtree(d, s)) {
            take(const_cast<TNode*>(d));
          }
        }
      }
      return;
    }
    case Axis::kPreceding: {
      const TNode* from = IsAttributeLike(node) ? node->parent() : node;
      if (from == nullptr) return;
      const TNode* ancestor = from->parent();
      for (TNode* p = PreviousInDocument(from); p != nullptr; p = PreviousInDocument(p)) {
        if (p == ancestor) {
          ancestor = p->parent();
          continue;
        }
        take(p);
      }
      return;
    }
    case Axis::kAttribute:
      if (node->kind != Kind::kElement) return;
      for (TNode* a = node->attributes(); a != nullptr; a = a->next()) {
        if (a->kind == Kind::kAttribute) take(a);
      }
      return;
    case Axis::kNamespace:
      if (node->kind == Kind::kElement) CollectNamespaces(step, node, out);
      return;
  }
}

// The namespaces in scope on `element`, as libxml2 lists them: the xml
// namespace first, then the nearest declaration of each prefix, the
// farthest ancestor's last; a default namespace undeclared gives none.
void Evaluator::CollectNamespaces(const Expr& step, TNode* element, NodeSet& out) {
  std::vector<const TNode*> found;
  for (const TNode* e = element; e != nullptr && e->kind == Kind::kElement; e = e->parent()) {
    for (const TNode* a = e->attributes(); a != nullptr && a->kind == Kind::kNamespace; a = a->next()) {
      const std::string_view prefix = DeclaredPrefix(a);
      bool seen = prefix == "xml";
      for (const TNode* f : found) seen = seen || DeclaredPrefix(f) == prefix;
      if (!seen) found.push_back(a);
    }
  }
  uint16_t place = 0;
  auto take = [&](const TNode* declaration) {
    TNode* n = NamespaceNode(element, declaration, place++);
    if (Passes(step, {}, n)) out.push_back(n);
  };
  take(nullptr);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (!(*it)->uri().empty()) take(*it);
  }
}

TNode* Evaluator::NamespaceNode(TNode* element, const TNode* declaration, uint16_t place) {
  // The namespace node of a declaration on its own element is the
  // declaration itself when that is the context node: a result then.
  if (declaration != nullptr && declaration == context_ && element == declaration->parent()) {
    return context_;
  }
  auto [it, added] = namespaceIndex_.try_emplace({element, declaration}, nullptr);
  if (!added) return it->second;
  TNode& n = namespaceNodes_.emplace_back();
  n.kind = Kind::kNamespace;
  n.flags = kAxisNamespaceNode;
  n.spare = place;
  n.set_parent(element);
  n.set_name(declaration != nullptr ? declaration->name() : XmlDeclarationName());
  n.set_uri(declaration != nullptr ? declaration->uri() : XmlNamespaceUri());
  it->second = &n;
  return &n;
}

}  // namespace tvx::engine::native::xpath
