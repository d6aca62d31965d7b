/*
 * Links and unlinks nodes in a document tree, checks whether an insertion is allowed, and works
 * out which namespace bindings are in scope or have to come from outside a subtree. The link
 * functions change pointers only: they neither check, allocate nor free, so CheckInsertion has to
 * run before LinkChild. Two list rules carry the rest: a first child's prev link names the last
 * child, and an element's declarations come before its other attributes. The subtree questions
 * share one walk, WalkElements, which takes no recursion and so no stack per level. OuterBindings
 * first asks the allocation-free NeedsNoOuterBinding and builds its tables only when that cannot
 * settle the matter.
 */
#include "libtarvex/engine/native/tree_edit.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "libtarvex/engine/native/uri_reference.h"

namespace tvx::engine::native {
namespace {

TNode* ElementFrom(TNode* n) noexcept {
  while (n != nullptr && !IsElement(n)) n = n->next();
  return n;
}

enum class Step { kDescend, kSkip, kStop };

// Visits the elements of the subtree at the element `root` in document
// order without recursion: enter(e) decides whether to go below e;
// leave(e) follows every enter(e) once e's subtree is done. False when
// enter stopped the walk.
template <class Enter, class Leave>
bool WalkElements(const TNode* root, Enter enter, Leave leave) {
  // For a root a with children b and d, and c inside b, the calls are enter a, b, c, leave c, b,
  // enter d, leave d, a. A skipped element still gets its leave, so depth counters in the
  // callbacks stay balanced; after kStop no leave follows, and such counters are left as they
  // were.
  const TNode* cur = root;
  for (;;) {
    const Step step = enter(cur);
    if (step == Step::kStop) return false;
    if (step == Step::kDescend) {
      if (const TNode* child = ElementFrom(cur->first())) {
        cur = child;
        continue;
      }
    }
    for (;;) {
      leave(cur);
      // Tested before looking at the next sibling, so that the walk never runs on into root's own
      // siblings.
      if (cur == root) return true;
      if (const TNode* next = ElementFrom(cur->next())) {
        cur = next;
        break;
      }
      cur = cur->parent();
    }
  }
}

bool IsDeclaration(const TNode* n) noexcept { return n->kind == Kind::kNamespace; }

std::string_view PrefixOf(const TNode* n) noexcept {
  return n->name() != nullptr ? n->name()->prefix.view() : std::string_view();
}

}  // namespace

// ---- links ----

void LinkChild(TNode* parent, TNode* child, TNode* before) noexcept {
  // The first child's link names the last child (tree.h).
  child->set_parent(parent);
  TNode* first = parent->first_child();
  if (first == nullptr) {
    child->set_next(nullptr);
    child->set_prev_link(child);
    parent->set_first_child(child);
    return;
  }
  if (before == nullptr) {
    // The last child is found through the first one's link, so appending takes no walk over the
    // children.
    TNode* last = first->prev_link();
    child->set_next(nullptr);
    child->set_prev_link(last);
    last->set_next(child);
    first->set_prev_link(child);
    return;
  }
  child->set_next(before);
  // When `before` is the first child, this copies the link to the last child, which is just what
  // the new first child must hold. It has to be read before that link is overwritten below.
  child->set_prev_link(before->prev_link());
  if (before == first) {
    parent->set_first_child(child);
  } else {
    before->prev_link()->set_next(child);
  }
  before->set_prev_link(child);
}

void LinkAttribute(TNode* element, TNode* attribute) noexcept {
  attribute->set_parent(element);
  // After the last node that goes before it: every node for an attribute,
  // the declarations for a declaration.
  const bool declaration = IsDeclaration(attribute);
  TNode* after = nullptr;
  // With two declarations and then two attributes, a new declaration stops at the first attribute
  // and goes third, while a new attribute goes fifth. Loops that stop at the first non-declaration
  // depend on this order. Duplicates are not looked for.
  for (TNode* a = element->attributes(); a != nullptr; a = a->next()) {
    if (declaration && !IsDeclaration(a)) break;
    after = a;
  }
  LinkAttributeAfter(element, attribute, after);
}

// Places the node directly behind `after`, or at the head when that is null. It does not check the
// declarations-first order; the caller has to pass a position that keeps it.
void LinkAttributeAfter(TNode* element, TNode* attribute, TNode* after) noexcept {
  // Attributes keep no prev link (tree.h).
  attribute->set_parent(element);
  TNode* next = after != nullptr ? after->next() : element->attributes();
  attribute->set_next(next);
  if (after != nullptr) {
    after->set_next(attribute);
  } else {
    element->set_attributes(attribute);
  }
}

// Takes the node out of whichever list holds it and clears its own links. Its children and
// attributes stay attached to it, and nothing is freed.
void UnlinkRaw(TNode* node) noexcept {
  TNode* parent = node->parent();
  TNode* next = node->next();
  if (IsAttribute(node)) {
    // An attribute list, walked for the node before (tree.h).
    TNode* prev = node->prev();
    if (prev != nullptr) {
      prev->set_next(next);
    } else if (parent != nullptr) {
      parent->set_attributes(next);
    }
  } else if (TNode* prev = node->prev_link(); parent != nullptr && HasChildList(parent)) {
    // A child list: the first child's link names the last child.
    TNode* first = parent->first_child();
    if (node == first) {
      parent->set_first_child(next);
    } else {
      prev->set_next(next);
    }
    // With children A, B, C: removing A hands its link to C on to B, the new first child; removing
    // C makes A's link name B. An only child leaves nothing to mend.
    if (next != nullptr) {
      next->set_prev_link(prev);
    } else if (node != first) {
      first->set_prev_link(prev);
    }
  } else {
    // An attribute's value text, or no list.
    if (prev != nullptr) {
      prev->set_next(next);
    } else if (parent != nullptr) {
      parent->set_first(next);
    }
    if (next != nullptr) next->set_prev_link(prev);
  }
  node->set_parent(nullptr);
  node->set_next(nullptr);
  node->set_prev(nullptr);  // nothing for an attribute
}

// ---- checks ----

int32_t ElementLevel(const TNode* node) noexcept {
  // The node itself counts when it is an element, so b in a document's a/b is at level 2 and the
  // document is at 0.
  int32_t levels = 0;
  for (; node != nullptr; node = node->parent()) {
    if (IsElement(node)) ++levels;
  }
  return levels;
}

int32_t SubtreeElementLevels(const TNode* root, int32_t atMost) noexcept {
  if (root == nullptr || !IsElement(root)) return 0;
  int32_t level = 0;
  int32_t deepest = 0;
  bool past = false;
  WalkElements(
      root,
      [&](const TNode*) {
        if (++level > deepest) deepest = level;
        // The walk ends at the first element past the limit: with atMost 3, a chain of ten
        // elements gives 4, not 10. The result is exact only while it does not exceed atMost.
        past = deepest > atMost;
        return past ? Step::kStop : Step::kDescend;
      },
      [&](const TNode*) { --level; });
  return deepest;
}

bool IsXmlDeclaration(const TNode* n) noexcept {
  return n->kind == Kind::kProcessingInstruction && n->name() != nullptr &&
         n->name()->qname.view() == kXmlPrefix;
}

Status CheckInsertion(const TNode* parent, const TNode* child, const TNode* replacing) noexcept {
  if (!HasChildList(parent)) return kFail;
  switch (child->kind) {
    case Kind::kElement:
    case Kind::kText:
    case Kind::kCData:
    case Kind::kComment:
    case Kind::kProcessingInstruction:
    case Kind::kEntityReference:
      break;
    default:
      return kFail;
  }
  // The climb starts at the parent itself, so inserting a node into itself is refused too.
  for (const TNode* up = parent; up != nullptr; up = up->parent()) {
    if (up == child) return kFail;  // would become its own ancestor
  }
  if (IsElement(child)) {
    // The levels still free below parent. If parent sits two levels above the limit, room is 2 and
    // a child three elements deep is refused.
    const int32_t room = kMaxElementDepth - ElementLevel(parent);
    if (SubtreeElementLevels(child, room) > room) return kFail;  // nests too deep
  }
  if (IsXmlDeclaration(child)) {
    // Only ever the document's first child.
    if (!IsDocument(parent)) return kFail;
    const TNode* first = parent->first();
    // A replacement must take the first child's place. Without one, the document must be empty or
    // hold just this declaration, which is then merely linked again.
    const bool firstPlace = replacing != nullptr
                                ? replacing == first
                                : first == nullptr || (first == child && first->next() == nullptr);
    if (!firstPlace) return kFail;
  }
  if (IsDocument(parent)) {
    if (child->kind == Kind::kText || child->kind == Kind::kCData ||
        child->kind == Kind::kEntityReference) {
      return kFail;
    }
    if (IsElement(child)) {
      for (const TNode* c = parent->first(); c != nullptr; c = c->next()) {
        // The child itself is passed over so that the root element can be moved within its
        // document, and the replaced node because it is about to leave.
        if (IsElement(c) && c != child && c != replacing) return kFail;  // one root only
      }
    }
  }
  return kOk;
}

// ---- namespace scope ----

std::string_view DeclaredPrefix(const TNode* declaration) noexcept {
  // A declaration is named by the prefix it declares.
  const Name* name = declaration->name();
  return name != nullptr ? name->local.view() : std::string_view();
}

TNode* OwnDeclaration(const TNode* element, std::string_view prefix) noexcept {
  // Stops at the first ordinary attribute, which is enough because declarations come first.
  for (TNode* a = element->attributes(); a != nullptr && IsDeclaration(a); a = a->next()) {
    if (DeclaredPrefix(a) == prefix) return a;
  }
  return nullptr;
}

TNode* DeclarationInScope(const TNode* element, std::string_view prefix) noexcept {
  // Goes from the inside out, so the nearest declaration of a prefix hides those further up.
  for (const TNode* e = element; e != nullptr && IsElement(e); e = e->parent()) {
    if (TNode* d = OwnDeclaration(e, prefix)) return d;
  }
  return nullptr;
}

bool BindingInScope(const TNode* element, std::string_view prefix, std::string_view& uri) noexcept {
  // The xml prefix is bound without any declaration. For other prefixes, `uri` is left untouched
  // when the result is false.
  if (prefix == kXmlPrefix) {
    uri = kXmlNamespace;
    return true;
  }
  const TNode* d = DeclarationInScope(element, prefix);
  if (d == nullptr) return false;
  uri = d->uri().view();
  return true;
}

bool PrefixUsedInScope(const TNode* element, std::string_view prefix,
                       const std::string_view* uri) noexcept {
  // With a null uri every use counts; otherwise just names whose namespace differs from *uri.
  // Passing an empty URI therefore asks for names that are in some namespace.
  auto counts = [&](const TNode* n) { return uri == nullptr || n->uri().view() != *uri; };
  auto enter = [&](const TNode* e) {
    // A declaration on `element` itself does not shadow, since the question is about the scope
    // that starts there.
    if (e != element && OwnDeclaration(e, prefix) != nullptr) return Step::kSkip;  // shadowed
    if (PrefixOf(e) == prefix && counts(e)) return Step::kStop;
    if (!prefix.empty()) {  // attributes never take the default namespace
      for (const TNode* a = e->attributes(); a != nullptr; a = a->next()) {
        if (!IsDeclaration(a) && PrefixOf(a) == prefix && counts(a)) return Step::kStop;
      }
    }
    return Step::kDescend;
  };
  return !WalkElements(element, enter, [](const TNode*) {});
}

// True proves that nothing is needed from outside; false may only mean that the table below was
// too small. It allocates nothing and can stop at the first unbound name.
bool NeedsNoOuterBinding(const TNode* root, bool deep) noexcept {
  if (!IsElement(root)) return true;
  // The declarations on the way, each with the depth of its element (root's:
  // 1); left unset until used.
  struct OnTheWay {
    const TNode* declaration;
    int32_t depth;
  };
  // Holds declarations on the current path only, as leave drops those of finished elements. A
  // seventeenth at one time ends the walk with false, and OuterBindings then decides by its full
  // walk.
  std::array<OnTheWay, 16> declared;
  size_t count = 0;
  int32_t depth = 0;
  auto bound = [&](const TNode* n) {
    if (n->uri().empty()) return true;
    const std::string_view prefix = PrefixOf(n);
    if (prefix == kXmlPrefix) return true;
    for (size_t i = count; i-- > 0;) {
      if (DeclaredPrefix(declared[i].declaration) == prefix) return true;
    }
    return false;
  };
  auto enter = [&](const TNode* e) {
    ++depth;
    const TNode* a = e->attributes();
    // All of an element's declarations are recorded before its names are tested, because they also
    // apply to the element's own name. The second loop goes on from where this one stops.
    for (; a != nullptr && IsDeclaration(a); a = a->next()) {
      if (count == declared.size()) return Step::kStop;
      declared[count++] = OnTheWay{a, depth};
    }
    if (!bound(e)) return Step::kStop;
    for (; a != nullptr; a = a->next()) {
      if (!bound(a)) return Step::kStop;
    }
    return deep ? Step::kDescend : Step::kSkip;
  };
  auto leave = [&](const TNode*) {
    while (count != 0 && declared[count - 1].depth == depth) --count;
    --depth;
  };
  return WalkElements(root, enter, leave);
}

// Lists each prefix once, in order of first use, with the URI of the name that used it. Growing
// the containers can throw, so noexcept callers have to catch.
void OuterBindings(const TNode* root, std::vector<Binding>& bindings, bool deep) {
  bindings.clear();
  if (NeedsNoOuterBinding(root, deep)) return;
  // The declarations met on the way down from root, with the depth of
  // their element, so that leaving an element forgets its own; how many of
  // each prefix are on the way; the prefixes already listed. (Hash tables,
  // so that many declarations and names stay linear.)
  struct Declared {
    std::string_view prefix;
    int32_t depth;
  };
  std::vector<Declared> declared;
  // A count and not a flag, since a prefix can be declared again further down. With p declared at
  // depths 1 and 3, leaving depth 3 takes the count from 2 to 1, and p is still bound. Entries
  // that reach zero stay in the map, hence the test against 0 in `use`.
  std::unordered_map<std::string_view, uint32_t> onTheWay;
  std::unordered_set<std::string_view> listed;
  int32_t depth = 0;
  auto use = [&](std::string_view prefix, const Str& uri) {
    if (prefix == kXmlPrefix) return;
    if (!declared.empty()) {
      const auto it = onTheWay.find(prefix);
      if (it != onTheWay.end() && it->second != 0) return;
    }
    if (listed.insert(prefix).second) bindings.push_back(Binding{prefix, uri});
  };
  auto enter = [&](const TNode* e) {
    ++depth;
    for (const TNode* a = e->attributes(); a != nullptr && IsDeclaration(a); a = a->next()) {
      declared.push_back(Declared{DeclaredPrefix(a), depth});
      ++onTheWay[declared.back().prefix];
    }
    if (!e->uri().empty()) use(PrefixOf(e), e->uri());
    for (const TNode* a = e->attributes(); a != nullptr; a = a->next()) {
      if (!IsDeclaration(a) && !a->uri().empty()) use(PrefixOf(a), a->uri());
    }
    return deep ? Step::kDescend : Step::kSkip;
  };
  auto leave = [&](const TNode*) {
    while (!declared.empty() && declared.back().depth == depth) {
      --onTheWay[declared.back().prefix];
      declared.pop_back();
    }
    --depth;
  };
  WalkElements(root, enter, leave);
}

bool IsAcceptableBinding(std::string_view prefix, std::string_view uri) noexcept {
  // Neither reserved namespace may be declared, whatever the prefix, so even xml bound to its own
  // URI is refused here.
  if (uri == kXmlNamespace || uri == kXmlnsNamespace) return false;
  if (!uri.empty() && !IsUriReference(uri)) return false;
  if (prefix.empty()) return true;
  // An empty URI is accepted for the empty prefix, where xmlns="" takes the default namespace
  // away, but not for a named one: xmlns:p="" is refused.
  return !uri.empty() && prefix != kXmlPrefix && prefix != "xmlns";
}

}  // namespace tvx::engine::native
