// The tree edits of NodeImpl and the node factories of DocImpl.
#include "libtarvex/engine/native/dom.h"

namespace tvx::engine::native {

Status NodeImpl::PutText(const char16_t*) noexcept { return kFail; }

Status NodeImpl::AppendChild(Node*, Ref<Node>& appended) noexcept {
  appended.reset();
  return kFail;
}

Status NodeImpl::RemoveChild(Node*, Ref<Node>& removed) noexcept {
  removed.reset();
  return kFail;
}

Status NodeImpl::RemoveFromParent() noexcept { return kFail; }

Status NodeImpl::ReplaceChild(Node*, Node*, Ref<Node>& removed) noexcept {
  removed.reset();
  return kFail;
}

Status NodeImpl::CloneNode(bool, Ref<Node>& copy) noexcept {
  copy.reset();
  return kFail;
}

Status NodeImpl::AppendElement(const char16_t*, const char16_t*, const NamespaceBinding*, size_t,
                               Ref<Node>& element) noexcept {
  element.reset();
  return kFail;
}

Status NodeImpl::SetAttribute(const char16_t*, const char16_t*) noexcept { return kFail; }
Status NodeImpl::RemoveAttribute(const char16_t*) noexcept { return kFail; }
Status NodeImpl::PutValue(const char16_t*) noexcept { return kFail; }

Status DocImpl::CreateProcessingInstruction(const char16_t*, const char16_t*,
                                            Ref<Node>& node) noexcept {
  node.reset();
  return kFail;
}

Status DocImpl::CreateElement(const char16_t* name, Ref<Node>& node) noexcept {
  return CreateNode(kElementNode, name, nullptr, node);
}

Status DocImpl::CreateNode(int32_t, const char16_t*, const char16_t*, Ref<Node>& node) noexcept {
  node.reset();
  return kFail;
}

Status DocImpl::CreateTextNode(const char16_t*, Ref<Node>& node) noexcept {
  node.reset();
  return kFail;
}

Status DocImpl::CreateCDATASection(const char16_t*, Ref<Node>& node) noexcept {
  node.reset();
  return kFail;
}

}  // namespace tvx::engine::native
