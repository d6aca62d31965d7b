// The tree edits of NodeImpl: moves, removals, copies and new values.
// A namespace declaration node answers them as an attribute without
// children does.
#include <string>

#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/edit_support.h"
#include "libtarvex/engine/native/tree_edit.h"

namespace tvx::engine::native {
namespace {

bool IsDeclaration(const TNode* n) noexcept { return n->kind == Kind::kNamespace; }

// The node behind a caller's Node when it may take part in a move: a
// declaration node never does (as a foreign node does not).
TNode* MovableNode(Node* node) noexcept {
  TNode* raw = RawNode(node);
  return raw != nullptr && !IsDeclaration(raw) ? raw : nullptr;
}

bool SameTree(const NodeImpl& self, Node* other) noexcept {
  return &NativeNode(other)->tree() == &self.tree();
}

// The content kind of a character-data node.
text::Content ContentOf(Kind kind) noexcept {
  switch (kind) {
    case Kind::kComment: return text::Content::kComment;
    case Kind::kProcessingInstruction: return text::Content::kProcessingInstruction;
    default: return text::Content::kText;
  }
}

}  // namespace

Status NodeImpl::PutText(const char16_t* text) noexcept {
  try {
    const std::string value = text::ToUtf8(text);
    DomTree& t = tree();
    switch (node_->kind) {
      case Kind::kElement: {
        if (!text::IsXmlChars(value)) return kInvalidArg;
        TNode* replacement = nullptr;
        if (!value.empty()) {
          replacement = NewLeaf(t.store(), Kind::kText, {}, value);
          if (replacement == nullptr) return kOutOfMemory;
          try {
            t.AdoptOrphan(replacement);
          } catch (...) {
            t.store().FreeNode(replacement);
            throw;
          }
        }
        try {
          // Children still referenced live on as orphans.
          while (TNode* child = node_->first()) Drop(t, child);
        } catch (...) {
          if (replacement != nullptr) t.DropIfUnreferenced(replacement);
          throw;
        }
        if (replacement != nullptr) t.Attach(replacement, node_, nullptr);
        doc().Touch();
        return kOk;
      }
      case Kind::kAttribute:
      case Kind::kNamespace:
        return PutValue(text);
      case Kind::kText:
      case Kind::kCData:
      case Kind::kComment:
      case Kind::kProcessingInstruction:
        if (!text::IsAcceptableContent(ContentOf(node_->kind), value)) return kInvalidArg;
        if (IsXmlDeclaration(node_) && !detail::ParseDeclarationData(value, nullptr)) {
          return kInvalidArg;
        }
        if (!SetValue(t.store(), node_, value)) return kOutOfMemory;
        if (node_->parent() != nullptr && node_->parent()->kind == Kind::kAttribute &&
            !SetValue(t.store(), node_->parent(), value)) {
          return kOutOfMemory;  // an attribute's value text: the value is the attribute's
        }
        doc().Touch();
        return kOk;
      default:
        return kFail;
    }
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::PutValue(const char16_t* value) noexcept {
  if (!IsAttribute(node_)) return kNoInterface;
  try {
    const std::string text = text::ToUtf8(value);
    if (IsDeclaration(node_)) {
      if (node_->uri().view() == text) return kOk;
      const std::string_view prefix = DeclaredPrefix(node_);
      if (!text::IsXmlChars(text) || !IsAcceptableBinding(prefix, text)) return kInvalidArg;
      // Names bound by this declaration would change their namespace.
      if (node_->parent() != nullptr && PrefixUsedInScope(node_->parent(), prefix)) return kFail;
      const Str uri = tree().store().InternUri(text);
      Str value;  // the URI as a value, with its length
      if (uri.data == nullptr || !tree().store().CopyString(text, value)) return kOutOfMemory;
      node_->set_uri(uri);
      node_->set_value(value);
      doc().Touch();
      return kOk;
    }
    if (!text::IsXmlChars(text)) return kInvalidArg;
    const Status s = SetAttributeValue(tree(), node_, text);
    doc().Touch();
    return s;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::AppendChild(Node* newChild, Ref<Node>& appended) noexcept {
  appended.reset();
  if (IsDeclaration(node_)) return kFail;  // an attribute takes no children
  TNode* child = MovableNode(newChild);
  if (child == nullptr || !SameTree(*this, newChild)) return kInvalidArg;
  if (const Status s = CheckInsertion(node_, child, nullptr); Failed(s)) return s;
  try {
    DomTree& t = tree();
    Move(t, child);
    child->set_order(0);  // its load order no longer tells its place
    t.Attach(child, node_, nullptr);
    appended = t.Proxy(child);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveChild(Node* child, Ref<Node>& removed) noexcept {
  removed.reset();
  TNode* old = RawNode(child);
  if (old == nullptr || old->parent() != node_ || IsAttribute(old)) return kInvalidArg;
  try {
    DomTree& t = tree();
    removed = t.Proxy(old);
    Move(t, old);
    return kOk;
  } catch (...) {
    removed.reset();
    return kOutOfMemory;
  }
}

Status NodeImpl::RemoveFromParent() noexcept {
  if (IsDeclaration(node_)) return kNoInterface;
  if (IsAttribute(node_) || node_->parent() == nullptr) return kFalse;
  try {
    Move(tree(), node_);
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

Status NodeImpl::ReplaceChild(Node* newChild, Node* oldChild, Ref<Node>& removed) noexcept {
  removed.reset();
  TNode* fresh = MovableNode(newChild);
  TNode* old = RawNode(oldChild);
  if (fresh == nullptr || old == nullptr || old->parent() != node_ || IsAttribute(old)) {
    return kInvalidArg;
  }
  try {
    DomTree& t = tree();
    if (fresh == old) {
      removed = t.Proxy(old);
      return kOk;
    }
    if (!SameTree(*this, newChild)) return kInvalidArg;
    if (const Status s = CheckInsertion(node_, fresh, old); Failed(s)) return s;
    // Every allocation comes first, so that running out of memory leaves the
    // tree as it was.
    removed = t.Proxy(old);
    TNode* freshParent = fresh->parent();
    Departure freshLeaves(t), oldLeaves(t);
    freshLeaves.Prepare(fresh);
    oldLeaves.Prepare(old);
    // Before fresh leaves: that frees the detached subtree its parent is in
    // when nothing references it any more.
    LeftBy(t.store(), freshParent);
    freshLeaves.Commit();
    fresh->set_order(0);  // its load order no longer tells its place
    t.Attach(fresh, node_, old);
    oldLeaves.Commit();
    return kOk;
  } catch (...) {
    removed.reset();
    return kOutOfMemory;
  }
}

Status NodeImpl::CloneNode(bool deep, Ref<Node>& copy) noexcept {
  copy.reset();
  if (IsDocument(node_)) return kFail;
  DomTree& t = tree();
  return HandOut(t, CopySubtree(t.store(), node_, deep), copy);
}

}  // namespace tvx::engine::native
