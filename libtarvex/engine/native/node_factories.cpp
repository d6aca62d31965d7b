// DocImpl's node factories: new detached nodes of the current tree, each
// handed out with its proxy as an orphan.
#include <string>

#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/edit_support.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/uri_reference.h"

namespace tvx::engine::native {
namespace {

// A text or CDATA node holding `data`.
Status CreateCharacterData(DomTree& tree, Kind kind, const char16_t* data, Ref<Node>& node) noexcept {
  node.reset();
  try {
    const std::string text = text::ToUtf8(data);
    // The check runs on the converted text before a node is made, so refused data leaves nothing
    // to free.
    if (!text::IsXmlChars(text)) return kInvalidArg;
    // A "]]>" inside a CDATA section is written as two sections.
    return HandOut(tree, NewLeaf(tree.store(), kind, {}, text), node);
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace

// The target must be an NCName, so one with a colon, such as "p:x", is refused. Both strings are
// checked before the current tree is asked for a node.
Status DocImpl::CreateProcessingInstruction(const char16_t* target, const char16_t* data,
                                            Ref<Node>& node) noexcept {
  node.reset();
  if (target == nullptr) return kInvalidArg;
  try {
    const std::string name = text::ToUtf8(target);
    const std::string text = text::ToUtf8(data);
    if (!IsNCName(name) || !text::IsAcceptableNewProcessingInstruction(name, text)) return kInvalidArg;
    DomTree& tree = Current();
    return HandOut(tree, NewLeaf(tree.store(), Kind::kProcessingInstruction, name, text), node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::CreateElement(const char16_t* name, Ref<Node>& node) noexcept {
  // Passing no URI lets the name checks and the clean-up of CreateNode serve here too; a null name
  // comes back as kInvalidArg.
  return CreateNode(kElementNode, name, nullptr, node);
}

Status DocImpl::CreateNode(int32_t type, const char16_t* name, const char16_t* nsUri,
                           Ref<Node>& node) noexcept {
  node.reset();
  // Only elements are made here; text, CDATA and processing instructions have factories of their
  // own.
  if (type != kElementNode || name == nullptr) return kInvalidArg;
  try {
    const std::string qname = text::ToUtf8(name);
    const std::string uri = text::ToUtf8(nsUri);
    // An empty URI means no namespace, so it skips the test for a URI reference.
    if (!IsQName(qname) || !text::IsXmlChars(uri) || (!uri.empty() && !IsUriReference(uri))) {
      return kInvalidArg;
    }
    const std::string_view prefix = SplitQName(qname).prefix;
    if (!text::IsAcceptableNewElementNamespace(qname, prefix, uri)) return kInvalidArg;
    const bool xmlPrefix = prefix == kXmlPrefix;
    DomTree& tree = Current();
    Tree& store = tree.store();
    TNode* element = store.NewNode(Kind::kElement);
    if (element == nullptr) return kOutOfMemory;
    // A failure of Intern or InternUri is not tested at once; the joint test below catches it
    // before the element is used.
    element->set_name(store.Intern(qname));
    element->set_uri(store.InternUri(uri));
    // A name in a namespace is declared on the element (the "xml" prefix
    // needs no declaration).
    TNode* declaration =
        uri.empty() || xmlPrefix ? nullptr : NewDeclaration(store, prefix, uri);
    // A null declaration is a failure only where one was due. "p:a" with the URI "urn:x" needs
    // one, while "a" without a URI, or a name with the "xml" prefix, does not.
    if (element->name() == nullptr || element->uri().data == nullptr ||
        (declaration == nullptr && !uri.empty() && !xmlPrefix)) {
      // The two nodes are not linked yet, so each is freed by itself. The declaration may be null
      // here, so FreeNode has to accept null.
      store.FreeNode(declaration);
      store.FreeNode(element);
      return kOutOfMemory;
    }
    // Linking waits until both nodes are complete, so the failure path above never meets a
    // half-built element.
    if (declaration != nullptr) LinkAttribute(element, declaration);
    return HandOut(tree, element, node);
  } catch (...) {
    return kOutOfMemory;
  }
}

Status DocImpl::CreateTextNode(const char16_t* data, Ref<Node>& node) noexcept {
  // The current tree is looked up at the time of the call, and the new node belongs to that tree.
  return CreateCharacterData(Current(), Kind::kText, data, node);
}

Status DocImpl::CreateCDATASection(const char16_t* data, Ref<Node>& node) noexcept {
  return CreateCharacterData(Current(), Kind::kCData, data, node);
}

}  // namespace tvx::engine::native
