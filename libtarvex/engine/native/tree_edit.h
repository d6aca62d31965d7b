// The tree operations under the native engine's edits, over TNode alone:
// linking and unlinking, the checks an insertion must pass, element levels,
// and the namespace scope of elements. None of them allocates tree memory;
// the edits in node_edits.cpp make the nodes and call these.
//
// Namespaces: an element or attribute holds its own URI (TNode::uri), and
// the engine keeps a declaration of its prefix with that URI in scope (on
// the node's element or an ancestor, with no nearer declaration of the
// prefix), so that the serialization says what the tree says. A subtree
// that leaves its ancestors, or a copy of it, therefore gets on its root the
// declarations from outside that names inside it use (OuterBindings).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

// ---- links ----

// Links the unlinked `child` into the children of `parent` (an element or
// the document) before `before` (null: as the last child).
void LinkChild(TNode* parent, TNode* child, TNode* before) noexcept;
// Links the unlinked attribute or declaration last among its kind in
// `element`'s attribute list (declarations come first).
void LinkAttribute(TNode* element, TNode* attribute) noexcept;
// Links the unlinked attribute or declaration into `element`'s attribute
// list after `after` (null: first).
void LinkAttributeAfter(TNode* element, TNode* attribute, TNode* after) noexcept;
// Takes a node out of its parent's list (children, or the attribute list
// for an attribute or declaration) and clears its links to it.
void UnlinkRaw(TNode* node) noexcept;

// ---- checks ----

// Element levels from `node` up to the top of its tree, `node` included when
// it is an element (an attribute counts its element's levels).
int32_t ElementLevel(const TNode* node) noexcept;
// Element levels of the subtree at `root` (1 for an element without element
// children, 0 for other nodes); the count stops once it passes `atMost`.
int32_t SubtreeElementLevels(const TNode* root, int32_t atMost) noexcept;

// Whether `child` (of the same document) may go below `parent`, replacing
// `replacing` when not null, so that the result is still a well-formed
// document: kOk, or the status the edit fails with (kFail).
Status CheckInsertion(const TNode* parent, const TNode* child, const TNode* replacing) noexcept;

// The XML declaration as the tree keeps it: a processing instruction "xml".
bool IsXmlDeclaration(const TNode* n) noexcept;

// ---- namespace scope ----

inline constexpr std::string_view kXmlPrefix = "xml";
using text::kXmlNamespace;
using text::kXmlnsNamespace;

// The prefix a declaration binds ("" for the default namespace).
std::string_view DeclaredPrefix(const TNode* declaration) noexcept;
// The declaration of `prefix` on `element` itself, or null.
TNode* OwnDeclaration(const TNode* element, std::string_view prefix) noexcept;
// The nearest declaration of `prefix` on `element` or an ancestor element,
// or null. The "xml" prefix, bound without a declaration, gives null too:
// see BindingInScope.
TNode* DeclarationInScope(const TNode* element, std::string_view prefix) noexcept;
// The URI that `prefix` is bound to at `element` ("xml" always to the XML
// namespace); false when it is bound nowhere. A declaration xmlns=""
// binds the default namespace to "".
bool BindingInScope(const TNode* element, std::string_view prefix, std::string_view& uri) noexcept;

// True when a name in the scope that a declaration of `prefix` ("": the
// default namespace) on `element` would have (the element, its attributes
// and descendants, less the subtrees that declare the prefix again) is
// written with that prefix (for the default: an unprefixed element name).
// With `uri`, only names whose namespace is not *uri count.
bool PrefixUsedInScope(const TNode* element, std::string_view prefix,
                       const std::string_view* uri = nullptr) noexcept;

// A binding that names of a subtree use: the prefix ("" default) and URI.
struct Binding {
  std::string_view prefix;
  Str uri;
};
// The bindings that names below the element `root` (itself, its
// attributes, and with `deep` its descendants) use and that no declaration
// inside the subtree, on the way from `root` to the name, provides: each
// prefix once, in the order of first use (an element's name before its
// attributes). The "xml" prefix needs none. Throws std::bad_alloc.
void OuterBindings(const TNode* root, std::vector<Binding>& bindings, bool deep = true);
// True when OuterBindings(root, ..., deep) surely finds nothing, told
// without allocating: `root` is no element, or every name below it is in no
// namespace, has the "xml" prefix, or has its prefix declared on the way
// from root to it (most subtrees that leave their ancestors). False as well
// when the way holds more declarations than this keeps track of.
bool NeedsNoOuterBinding(const TNode* root, bool deep = true) noexcept;

// Whether `uri` may be bound to `prefix` ("": the default namespace) by a
// declaration: a prefix needs a non-empty URI, the reserved "xml" and
// "xmlns" prefixes and URIs keep their fixed bindings, and the URI is empty
// or a URI reference (IsUriReference).
bool IsAcceptableBinding(std::string_view prefix, std::string_view uri) noexcept;

}  // namespace tvx::engine::native
