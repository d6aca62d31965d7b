// Exported attribute functions: list an element's attributes as node handles,
// read an attribute node's name and value, write its value, and set or remove
// attributes by name on an element.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include "logging/log.h"
#include "api/api.h"
#include "api/flat_support.h"

using tvx::api::BadPointerAndCode;
using tvx::api::FailureOf;
using tvx::api::Node;
using tvx::api::RunGuarded;
using tvx::api::ToHandle;
using tvx::log::LOG_ERROR;

namespace {

// Wraps the map's entries into attBuf in one sequential walk (the map gives
// each item in constant time, so the listing is linear). Returns the number
// of handles stored; stops at the first failure with code 1.
uint64_t FillAttributeHandles(tvx::engine::NamedNodeMap& map, int64_t length, PNODE* attBuf,
                              uint32_t* pErrCode) noexcept {
  for (int64_t i = 0; i < length; ++i) {
    tvx::engine::Ref<tvx::engine::Node> item;
    // The walk asks for index 0 upward without gaps, because the handle for item i goes into
    // attBuf[i] and the early returns below rely on that.
    const tvx::engine::Status s = map.GetItem(i, item);
    // An empty item counts as a failure even when the status reports success, since there would be
    // no node to wrap.
    if (tvx::engine::Failed(s) || !item) {
      TVX_LOG(LOG_ERROR, FailureOf(s),
              "get_item() failed. i[%d]", i);
      *pErrCode = RC_FAILED;
      // The index doubles as the count stored: a failure at i = 2 returns 2, and attBuf[0] and
      // attBuf[1] hold live handles that the caller still has to release with DeleteNode.
      return static_cast<uint64_t>(i);
    }
    tvx::CTarvex_DomNode* handle = tvx::CreateTarvexDomNode(item.get());
    if (!handle) {
      TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
      *pErrCode = RC_FAILED;
      return static_cast<uint64_t>(i);
    }
    attBuf[i] = ToHandle(handle);
  }
  return static_cast<uint64_t>(length);
}

}  // namespace

// Gives two numbers: the return value is how many attributes the element has, while *pNumAttribute
// is how many handles were stored. With 5 attributes and attBufSize 3 it returns 5, stores none,
// sets *pNumAttribute to 0 and the code to RC_BUFFER_SHORT.
TVX_EXPORT uint64_t GetAttributes(PNODE element, PNODE* attBuf, uint64_t attBufSize,
                                  uint64_t* pNumAttribute, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    // A null attBuf is not refused here, because it asks for the count alone.
    if (!element || !pNumAttribute || !pErrCode) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pNumAttribute[0x%p] pErrCode[0x%p]",
              element, pNumAttribute, pErrCode);
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return 0;
    }
    *pErrCode = RC_OK;
    tvx::engine::Ref<tvx::engine::NamedNodeMap> map = Node(element)->GetAttributeList(pErrCode);
    // Without a map the code becomes RC_FAILED, whatever GetAttributeList() wrote to it.
    if (!map) {
      *pErrCode = RC_FAILED;
      *pNumAttribute = 0;
      return 0;
    }
    *pNumAttribute = 0;
    int64_t length = 0;
    const tvx::engine::Status s = map->GetLength(length);
    // The sign is tested before the cast below, which would turn -1 into a huge unsigned total.
    if (tvx::engine::Failed(s) || length < 0) {
      TVX_LOG(LOG_ERROR, FailureOf(s), "get_length() failed.");
      *pErrCode = RC_FAILED;
      return 0;
    }
    const uint64_t total = static_cast<uint64_t>(length);
    // This comes before the size test, so a count query ignores attBufSize and 0 is not reported
    // as short.
    if (!attBuf) return total;
    // All or nothing: an exact fit passes, and a shorter buffer gets no handles at all.
    if (total > attBufSize) {
      TVX_LOG(LOG_ERROR, 0, "attBufSize is short. attBufSize[%u] retNum[%u]", attBufSize, total);
      *pErrCode = RC_BUFFER_SHORT;
      return total;
    }
    *pNumAttribute = FillAttributeHandles(*map, length, attBuf, pErrCode);
    // Still the full total when the fill stopped early, so callers must go by *pNumAttribute and
    // the code to know which entries are valid.
    return total;
  });
}

TVX_EXPORT uint64_t GetAttributeName(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                     uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    // Checked here although GetElementName() checks again, so that the record names the attribute
    // argument and this function's line.
    if (BadPointerAndCode(TVX_LOG_UNIT, __LINE__, u"attribute", attribute, pErrCode)) return 0;
    // An attribute's name is read exactly as an element's.
    return GetElementName(attribute, outBuf, outBufSize, pErrCode);
  });
}

TVX_EXPORT uint64_t GetAttributeValue(PNODE attribute, TVCHAR* outBuf, uint64_t outBufSize,
                                      uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadPointerAndCode(TVX_LOG_UNIT, __LINE__, u"attribute", attribute, pErrCode)) return 0;
    return Node(attribute)->GetAttributeValueOnNode(outBuf, outBufSize, pErrCode);
  });
}

TVX_EXPORT uint32_t PutAttributeValue(PNODE attribute, const TVCHAR* pAttributeValue) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    // Only null is refused; an empty string goes on to the node routine.
    if (!attribute || !pAttributeValue) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. attribute[0x%p] pAttributeValue[0x%p]", attribute,
              pAttributeValue);
      return RC_BAD_PARAMETER;
    }
    return Node(attribute)->PutAttributeValueOnNode(pAttributeValue);
  });
}

TVX_EXPORT uint32_t RemoveAttribute(PNODE element, const TVCHAR* pAttributeName) {
  // There is no code pointer here: the return value is itself the code, so the guard is given
  // RC_FAILED instead of 0.
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!element || !pAttributeName) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pAttributeName[0x%p]", element,
              pAttributeName);
      return RC_BAD_PARAMETER;
    }
    return Node(element)->RemoveAttributeOnNode(pAttributeName);
  });
}

TVX_EXPORT uint32_t SetAttribute(PNODE element, const TVCHAR* pAttributeName,
                                 const TVCHAR* pAttributeValue) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    // A null value is a bad parameter, not a request to remove the attribute; RemoveAttribute()
    // does that.
    if (!element || !pAttributeName || !pAttributeValue) {
      TVX_LOG(LOG_ERROR, 0,
              "Bad parameter. element[0x%p] pAttributeName[0x%p] pAttributeValue[0x%p]", element,
              pAttributeName, pAttributeValue);
      return RC_BAD_PARAMETER;
    }
    return Node(element)->SetAttributeOnNode(pAttributeName, pAttributeValue);
  });
}
