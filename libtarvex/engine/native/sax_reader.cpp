// Placeholder until the native SAX reader lands.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

Status CreateSaxReader(std::unique_ptr<SaxReader>& reader) noexcept {
  reader.reset();
  return kFail;
}

}  // namespace tvx::engine::native
