#define TVX_LOG_UNIT "tarvex/tvx"

#include "api/ext_support.h"

#include "api/api.h"
#include "logging/log.h"

namespace tvx::api {

using log::LOG_ERROR;

bool BadPointerAndCode(uint32_t line, const char16_t* name, const void* pointer,
                       uint32_t* pErrCode) noexcept {
  if (pointer != nullptr && pErrCode != nullptr) return false;
  log::WriteLog(TVX_LOG_UNIT, line, LOG_ERROR, 0, u"Bad parameter. %s[0x%p] pErrCode[0x%p]", name,
                pointer, pErrCode);
  if (pErrCode != nullptr) *pErrCode = RC_BAD_PARAMETER;
  return true;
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
