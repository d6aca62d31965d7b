// Exported XPath selection, from a document or from an element, by the
// two-call size protocol: a call without an array stores the count, a second
// call with an array of that size fills it. Both calls take the same engine
// path, so the engine's cached evaluation serves the second one while the
// document is unchanged.
#define TVX_LOG_UNIT "tarvex/tarvex"

#include <cstddef>

#include "logging/log.h"
#include "api/api.h"
#include "libtarvex/failure_slots.h"
#include "api/flat_support.h"

using tvx::api::FailureOf;
using tvx::api::FlatDoc;
using tvx::api::Node;
using tvx::api::RunGuarded;
using tvx::api::ToHandle;
using tvx::engine::NodeList;
using tvx::engine::Ref;
using tvx::log::LOG_ERROR;
using tvx::log::LOG_WARNING;

namespace {

// Longer expressions are refused before evaluation: no caller needs one, and
// the engine's recursive evaluation of a huge expression is no safe place
// to find that out.
constexpr size_t kMaxXPathLength = 65536;

bool WithinLengthLimit(const TVCHAR* pXPath) noexcept {
  for (size_t i = 0; i <= kMaxXPathLength; ++i) {
    if (pXPath[i] == u'\0') return true;
  }
  return false;
}

// Everything after the evaluation, shared by both functions: the count rules,
// the size query, and wrapping each selected node (of whatever type) in a
// new handle.
uint32_t DeliverSelection(const Ref<NodeList>& nodes, uint32_t evalCode, const TVCHAR* pXPath,
                          PNODE* eleBuf, uint64_t eleBufSize, uint64_t* pNumElements) noexcept {
  if (evalCode != 0 || !nodes) {
    TVX_LOG(LOG_ERROR, 1, "SelectNodesByXpath() failed.");
    *pNumElements = 0;
    return RC_FAILED;
  }
  int64_t length = 0;
  const tvx::engine::Status s = nodes->GetLength(length);
  if (tvx::engine::Failed(s) || length < 0) {
    TVX_LOG(LOG_ERROR, FailureOf(s), "get_length() failed.");
    *pNumElements = 0;
    return RC_FAILED;
  }
  if (length == 0) {
    TVX_LOG(LOG_WARNING, 0, "xpath nodes is not exist. [%s]", pXPath);
    return RC_NO_MATCH;
  }
  const uint64_t count = static_cast<uint64_t>(length);
  *pNumElements = count;
  if (!eleBuf) return RC_OK;
  if (count > eleBufSize) {
    TVX_LOG(LOG_ERROR, 0, "eleBufSize is small. eleBufSize[%u] *pNumElements[%u]", eleBufSize,
            count);
    return RC_BUFFER_SHORT;
  }
  for (int64_t i = 0; i < length; ++i) {
    Ref<tvx::engine::Node> item;
    const tvx::engine::Status is = nodes->GetItem(i, item);
    if (tvx::engine::Failed(is) || !item) {
      TVX_LOG(LOG_ERROR, FailureOf(is), "get_item() failed. i[%d]", i);
      return RC_FAILED;
    }
    tvx::CTarvex_DomNode* handle = tvx::CreateTarvexDomNode(item.get());
    if (!handle) {
      TVX_LOG(LOG_ERROR, 0, "CreateTarvexDomNode() failed.");
      return RC_FAILED;
    }
    eleBuf[i] = ToHandle(handle);
  }
  return RC_OK;
}

// Evaluates with the document or node object's own routine, which logs the
// engine's refusal, then applies the count rules.
// One attempt of the thread's XPath failure slot: a selection that gave
// nodes, none, or a count for a short array succeeded.
template <class Source>
uint32_t SelectFrom(Source& source, const TVCHAR* pXPath, PNODE* eleBuf, uint64_t eleBufSize,
                    uint64_t* pNumElements, tvx::FailureAttempt& attempt) noexcept {
  uint32_t code = 1;
  Ref<NodeList> nodes;
  if (WithinLengthLimit(pXPath)) {
    nodes = source.SelectNodesByXpath(pXPath, code);
  } else {
    tvx::NoteFailure(tvx::FailureGroup::kXPath, TVX_FAILURE_TOO_LARGE, 0,
                     u"The expression is too long.");
  }
  const uint32_t rc = DeliverSelection(nodes, code, pXPath, eleBuf, eleBufSize, pNumElements);
  attempt.Finish(rc == RC_OK || rc == RC_NO_MATCH || rc == RC_BUFFER_SHORT);
  return rc;
}

}  // namespace

TVX_EXPORT uint32_t SelectNodes(HTVXDOC document, const TVCHAR* pXPath, PNODE* eleBuf,
                                uint64_t eleBufSize, uint64_t* pNumElements) {
  tvx::FailureAttempt attempt(tvx::FailureGroup::kXPath);
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!document || !pXPath || !pNumElements) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] pXPath[0x%p] pNumElements[0x%p]",
              document, pXPath, pNumElements);
      attempt.Refused();
      return RC_BAD_PARAMETER;
    }
    return SelectFrom(*FlatDoc(document), pXPath, eleBuf, eleBufSize, pNumElements, attempt);
  });
}

TVX_EXPORT uint32_t SelectNodesInElement(PNODE element, const TVCHAR* pXPath, PNODE* eleBuf,
                                         uint64_t eleBufSize, uint64_t* pNumElements) {
  tvx::FailureAttempt attempt(tvx::FailureGroup::kXPath);
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!element || !pXPath || !pNumElements) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. element[0x%p] pXPath[0x%p] pNumElements[0x%p]",
              element, pXPath, pNumElements);
      attempt.Refused();
      return RC_BAD_PARAMETER;
    }
    return SelectFrom(*Node(element), pXPath, eleBuf, eleBufSize, pNumElements, attempt);
  });
}
