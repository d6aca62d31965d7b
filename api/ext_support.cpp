// Supplies the extension's log unit to the shared argument check and turns engine nodes into
// caller handles. The output is written only once a handle exists, so callers that want null after
// a failure must clear it beforehand.
#define TVX_LOG_UNIT "tarvex/tvx"

#include "api/ext_support.h"

#include "api/api.h"
#include "api/flat_support.h"
#include "logging/log.h"

namespace tvx::api {

using log::LOG_ERROR;

bool BadPointerAndCode(uint32_t line, const char16_t* name, const void* pointer,
                       uint32_t* pErrCode) noexcept {
  return BadPointerAndCode(TVX_LOG_UNIT, line, name, pointer, pErrCode);
}

uint32_t HandOutNode(const engine::Ref<engine::Node>& node, PNODE* pOut) noexcept {
  CTarvex_DomNode* handle = CreateTarvexDomNode(node.get());
  if (handle == nullptr) {
    TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
    return RC_FAILED;
  }
  *pOut = ToHandle(handle);
  return RC_OK;
}

}  // namespace tvx::api
