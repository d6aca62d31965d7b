// Placeholder until the internal subset parser lands: every DOCTYPE is
// refused.
#include "libtarvex/engine/native/dtd.h"

namespace tvx::engine::native {

bool ParseDocumentType(std::string_view, size_t start, bool, DocumentType&, size_t& end,
                       DtdError& error) {
  end = start;
  error.code = 1;
  error.message = "internal error: document type declarations are not read yet";
  error.offset = start;
  return false;
}

bool EntityExpansion::Enter(const Entity&, DtdError&) { return false; }
void EntityExpansion::Leave() noexcept {}
bool EntityExpansion::Copied(size_t, DtdError&) { return false; }

ContentReference ResolveInContent(const DocumentType*, std::string_view, EntityExpansion&, DtdError&) {
  return {};
}
bool AppendAttributeEntity(const DocumentType*, std::string_view, EntityExpansion&, std::string&,
                           DtdError&) {
  return false;
}
void WriteDocumentType(const DocumentType&, std::string&) {}

}  // namespace tvx::engine::native
