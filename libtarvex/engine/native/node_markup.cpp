// The markup of one node in UTF-8, as the document's serialization writes it.
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/serialize.h"
#include "libtarvex/engine/native/xhtml_rules.h"

namespace tvx::engine::native {

Status SerializeNode(Node* node, std::string& utf8) noexcept {
  // Emptied before the checks, so a null node or one that NativeNode does not know leaves no
  // earlier markup in the string.
  utf8.clear();
  if (node == nullptr) return kInvalidArg;
  NodeImpl* impl = NativeNode(node);
  if (impl == nullptr) return kFail;
  const Tree& tree = impl->tree().store();
  SerializeSource source;
  source.hexAttributeCharacters = !tree.EncodingRecorded();
  // The cast gives null when the tree has no such part or one of another type; source.xhtml then
  // keeps its default.
  if (const auto* dtd = dynamic_cast<const DocumentType*>(tree.Part())) {
    source.xhtml = IsXhtmlDocumentType(dtd->publicId, dtd->systemId);
  }
  return WriteNodeMarkup(*impl->node(), source, utf8);
}

}  // namespace tvx::engine::native
