// NodeImpl::AppendElement: a new child element whose namespace comes from its
// own declarations or from the scope it is made in.
#include <string>

#include "libtarvex/engine/edit_text.h"
#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/edit_support.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/native/tree_edit.h"

namespace tvx::engine::native {
namespace {

// The element being made, freed unless it is handed on.
class NewElement {
 public:
  explicit NewElement(Tree& store) noexcept : store_(store), node_(store.NewNode(Kind::kElement)) {}
  ~NewElement() {
    if (node_ != nullptr) store_.FreeSubtree(node_);
  }
  NewElement(const NewElement&) = delete;
  NewElement& operator=(const NewElement&) = delete;

  TNode* get() const noexcept { return node_; }
  TNode* release() noexcept { return std::exchange(node_, nullptr); }
  // Links a new declaration last among its declarations; false when memory
  // is short.
  bool Declare(std::string_view prefix, std::string_view uri) noexcept {
    TNode* made = NewDeclaration(store_, prefix, uri);
    if (made == nullptr) return false;
    LinkAttribute(node_, made);
    return true;
  }

 private:
  Tree& store_;
  TNode* node_;
};

}  // namespace

Status NodeImpl::AppendElement(const char16_t* qname, const char16_t* nsUri,
                               const NamespaceBinding* declarations, size_t count,
                               Ref<Node>& element) noexcept {
  element.reset();
  if (!IsElement(node_)) return kNoInterface;
  if (qname == nullptr || (count != 0 && declarations == nullptr)) return kInvalidArg;
  try {
    const std::string name = text::ToUtf8(qname);
    if (!IsQName(name)) return kInvalidArg;
    const QNameParts parts = SplitQName(name);
    const std::string_view prefix = parts.prefix;
    if (name == "xmlns" || prefix == "xmlns") return kInvalidArg;
    DomTree& t = tree();
    Tree& store = t.store();
    NewElement made(store);
    if (made.get() == nullptr) return kOutOfMemory;
    made.get()->set_name(store.Intern(name));
    if (made.get()->name() == nullptr) return kOutOfMemory;
    for (size_t i = 0; i < count; ++i) {
      const std::string p = text::ToUtf8(declarations[i].prefix);
      const std::string uri = text::ToUtf8(declarations[i].uri);
      if ((!p.empty() && !IsNCName(p)) || !text::IsXmlChars(uri) || !IsAcceptableBinding(p, uri) ||
          OwnDeclaration(made.get(), p) != nullptr) {
        return kInvalidArg;
      }
      if (!made.Declare(p, uri)) return kOutOfMemory;
    }
    // The namespace: from the element's own declaration of its prefix, else
    // from the scope here; a binding to "" (xmlns="") is none.
    const TNode* own = OwnDeclaration(made.get(), prefix);
    std::string_view inScope;
    const bool bound = BindingInScope(node_, prefix, inScope);
    std::string_view uri;
    if (nsUri != nullptr) {
      const std::string wanted = text::ToUtf8(nsUri);
      if (!text::IsXmlChars(wanted) || (!prefix.empty() && wanted.empty())) return kInvalidArg;
      if (own != nullptr) {
        if (own->uri().view() != wanted) return kInvalidArg;
        uri = own->uri().view();
      } else if (bound ? inScope == wanted : wanted.empty()) {
        uri = inScope;
      } else {
        if (!IsAcceptableBinding(prefix, wanted)) return kInvalidArg;
        if (!made.Declare(prefix, wanted)) return kOutOfMemory;
        uri = OwnDeclaration(made.get(), prefix)->uri().view();
      }
    } else if (own != nullptr) {
      uri = own->uri().view();
    } else {
      if (!prefix.empty() && !bound) return kInvalidArg;  // undeclared prefix
      uri = inScope;
    }
    made.get()->set_uri(store.InternUri(uri));
    if (made.get()->uri().data == nullptr) return kOutOfMemory;
    // An orphan with its proxy first, so that nothing can fail once it is in
    // the tree.
    const Status s = HandOut(t, made.release(), element);
    if (Failed(s)) return s;
    t.Attach(NativeNode(element.get())->node(), node_, nullptr);
    return kOk;
  } catch (...) {
    element.reset();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
