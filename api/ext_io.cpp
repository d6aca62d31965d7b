// Exported serialization of the extension: one node's markup.
#define TVX_LOG_UNIT "tarvex/tvx"

#include <string>

#include "api/api.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "libtarvex/xpath_result.h"
#include "logging/log.h"

using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;

TVX_EXPORT uint64_t TvxSerializeNode(PNODE node, uint8_t* pBuf, uint64_t bufSize,
                                     uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (!node || !pErrCode) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. node[0x%p] pErrCode[0x%p]", node, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return 0;
    }
    std::string markup;
    if (const uint32_t code = tvx::NodeMarkup(tvx::api::Node(node)->Node(), markup); code != RC_OK) {
      *pErrCode = code;
      return 0;
    }
    return tvx::api::DeliverBytes(markup.data(), markup.size(), pBuf, bufSize, pErrCode);
  });
}
