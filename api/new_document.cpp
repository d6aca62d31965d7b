// Allocates without throwing, then initialises; if initialising fails, the unique_ptr frees the
// object. pErrCode is dereferenced unchecked, so it must be valid, and success leaves it unwritten
// for the caller to set.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include "api/new_document.h"

#include <new>

#include "include/zyrkaltarvex.h"
#include "logging/log.h"

namespace tvx::api {

using log::LOG_ERROR;

std::unique_ptr<CTarvex_DomDoc> NewInitializedDocument(uint32_t* pErrCode) noexcept {
  std::unique_ptr<CTarvex_DomDoc> document(new (std::nothrow) CTarvex_DomDoc());
  if (!document) {
    TVX_LOG(LOG_ERROR, 0, "new CTarvex_DomDoc() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  if (!document->InitializeWrapper()) {
    TVX_LOG(LOG_ERROR, 0, "InitializeWrapper() failed.");
    *pErrCode = RC_FAILED;
    return nullptr;
  }
  return document;
}

}  // namespace tvx::api
