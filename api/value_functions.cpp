// Exported value functions: write an element's value as text or CDATA, read
// its value (first text-or-CDATA child) or its whole text, and tell whether
// its content starts as CDATA.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include "logging/log.h"
#include "api/api.h"
#include "api/flat_support.h"

using tvx::api::BadPointerAndCode;
using tvx::api::Node;
using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;

TVX_EXPORT uint32_t SetElementValue(PNODE element, const TVCHAR* textValue,
                                    int32_t valueIsCDATA) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!element || !textValue) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] textValue[0x%p]", element, textValue);
      return RC_BAD_PARAMETER;
    }
    // Both writes ask for the element interface first, so a wrong kind of
    // node fails the same way whichever is chosen.
    tvx::CTarvex_DomNode* node = Node(element);
    return valueIsCDATA != 0 ? node->SetNodeValueAsCDATA(textValue) : node->SetNodeText(textValue);
  });
}

TVX_EXPORT uint64_t GetElementValue(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                    uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadPointerAndCode(TVX_LOG_UNIT, __LINE__, u"element", element, pErrCode)) return 0;
    return Node(element)->GetNodeValue(outBuf, outBufSize, pErrCode);
  });
}

TVX_EXPORT uint64_t GetElementText(PNODE element, TVCHAR* outBuf, uint64_t outBufSize,
                                   uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadPointerAndCode(TVX_LOG_UNIT, __LINE__, u"element", element, pErrCode)) return 0;
    return Node(element)->GetNodeText(outBuf, outBufSize, pErrCode);
  });
}

TVX_EXPORT int32_t NodeHasCData(PNODE element) {
  return RunGuarded<int32_t>(0, [&]() -> int32_t {
    if (!element) return 0;
    // Only the first text-or-CDATA child decides.
    int32_t type = 0;
    const int32_t found = tvx::FindTextChild(Node(element)->Node(), &type, nullptr);
    return (found == 1 && type == tvx::engine::kCDataNode) ? 1 : 0;
  });
}
