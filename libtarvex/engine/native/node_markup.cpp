// The markup of one node in UTF-8, as the document's serialization writes it.
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/native_engine.h"
#include "libtarvex/engine/native/serialize.h"

namespace tvx::engine::native {

Status SerializeNode(Node* node, std::string& utf8) noexcept {
  utf8.clear();
  if (node == nullptr) return kInvalidArg;
  NodeImpl* impl = NativeNode(node);
  if (impl == nullptr) return kFail;
  return WriteNodeMarkup(*impl->node(), !impl->tree().store().EncodingRecorded(), utf8);
}

}  // namespace tvx::engine::native
