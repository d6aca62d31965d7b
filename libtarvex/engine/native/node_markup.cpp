// Placeholder until the native serializer lands.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

Status SerializeNode(Node*, std::string& utf8) noexcept {
  utf8.clear();
  return kFail;
}

}  // namespace tvx::engine::native
