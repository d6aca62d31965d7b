// Exported XPath evaluation to any result type and the result functions.
#define TVX_LOG_UNIT "tarvex/tvx"

#include <memory>

#include "api/api.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "libtarvex/failure_slots.h"
#include "libtarvex/xpath_result.h"
#include "logging/log.h"

using tvx::CTarvex_XPathResult;
using tvx::api::RunGuarded;
using tvx::log::LOG_ERROR;

namespace {

// A result handle is the object's own address, so only handles given out by TvxEvaluate may be
// passed, and only until TvxFreeResult.
CTarvex_XPathResult* Result(HTVXRESULT h) noexcept { return reinterpret_cast<CTarvex_XPathResult*>(h); }

// The check of the result functions that store one value.
template <class T>
bool BadResultArguments(uint32_t line, HTVXRESULT result, T* out) noexcept {
  if (result && out) return false;
  // WriteLog is called directly because the line must be the one the exported function passed in,
  // not this one.
  tvx::log::WriteLog(TVX_LOG_UNIT, line, LOG_ERROR, 0, u"Bad parameter. result[0x%p] out[0x%p]",
                     result, out);
  return true;
}

}  // namespace

TVX_EXPORT uint32_t TvxEvaluate(HTVXDOC document, PNODE context, const TVCHAR* pXPath,
                                const TVCHAR* pNamespaces, HTVXRESULT* pResult) {
  // Lives outside the guarded body so that it covers the argument checks as well as the
  // evaluation.
  tvx::FailureAttempt attempt(tvx::FailureGroup::kXPath);
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    // Cleared first, so that a caller never finds a stale handle after a failure.
    if (pResult) *pResult = nullptr;
    tvx::engine::Document* engineDoc = nullptr;
    if (document) {
      tvx::CTarvex_DomDoc* flat = tvx::api::AnyFlatDoc(document);
      engineDoc = flat ? flat->EngineDocument() : nullptr;
    }
    // Either a document or a context node is enough to evaluate against. A document handle that
    // yields no engine document is refused even when a context is given, rather than silently
    // falling back to the context alone.
    if (!pXPath || !pResult || (!context && !engineDoc) || (document && !engineDoc)) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. document[0x%p] context[0x%p] pXPath[0x%p] pResult[0x%p]",
              document, context, pXPath, pResult);
      attempt.Refused();
      return RC_BAD_PARAMETER;
    }
    // Starts as a failure, so a null result is reported as one even if the evaluation leaves the
    // code alone.
    uint32_t code = RC_FAILED;
    tvx::engine::Node* contextNode = context ? tvx::api::Node(context)->Node() : nullptr;
    std::unique_ptr<CTarvex_XPathResult> made =
        tvx::EvaluateXPath(engineDoc, contextNode, pXPath, pNamespaces, code);
    if (!made) {
      // Arguments rejected inside EvaluateXPath are marked like those rejected above. For other
      // codes the attempt ends here without a call to Finish.
      if (code == RC_BAD_PARAMETER) attempt.Refused();
      return code;
    }
    *pResult = reinterpret_cast<HTVXRESULT>(made.release());
    attempt.Finish(true);
    return RC_OK;
  });
}

// Null is accepted, since deleting a null pointer does nothing.
TVX_EXPORT void TvxFreeResult(HTVXRESULT result) { delete Result(result); }

// This getter and the boolean and number getters only copy a stored field, so they run without
// RunGuarded.
TVX_EXPORT uint32_t TvxGetResultType(HTVXRESULT result, uint32_t* pType) {
  if (BadResultArguments(__LINE__, result, pType)) return RC_BAD_PARAMETER;
  *pType = static_cast<uint32_t>(Result(result)->value.type);
  return RC_OK;
}

TVX_EXPORT uint32_t TvxGetResultBoolean(HTVXRESULT result, int32_t* pValue) {
  if (BadResultArguments(__LINE__, result, pValue)) return RC_BAD_PARAMETER;
  *pValue = Result(result)->value.boolean ? 1 : 0;
  return RC_OK;
}

TVX_EXPORT uint32_t TvxGetResultNumber(HTVXRESULT result, double* pValue) {
  if (BadResultArguments(__LINE__, result, pValue)) return RC_BAD_PARAMETER;
  *pValue = Result(result)->value.number;
  return RC_OK;
}

TVX_EXPORT uint64_t TvxGetResultString(HTVXRESULT result, TVCHAR* outBuf, uint64_t outBufSize,
                                       uint32_t* pErrCode) {
  // The code pointer takes the place of the output in this check, so it is required, while outBuf
  // may be null for a size query.
  if (BadResultArguments(__LINE__, result, pErrCode)) {
    if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
    return 0;
  }
  return tvx::api::DeliverString(Result(result)->value.string, outBuf, outBufSize, pErrCode);
}

TVX_EXPORT uint64_t TvxGetResultNodeCount(HTVXRESULT result, uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (BadResultArguments(__LINE__, result, pErrCode)) {
      if (pErrCode) *pErrCode = RC_BAD_PARAMETER;
      return 0;
    }
    *pErrCode = RC_OK;
    const auto& nodes = Result(result)->value.nodes;
    int64_t length = 0;
    // A result without a node list is not an error: it counts 0 nodes, with the RC_OK already
    // stored above.
    if (!nodes) return 0;
    if (const auto s = nodes->GetLength(length); tvx::engine::Failed(s)) {
      TVX_LOG(LOG_ERROR, s, "get_length() failed.");
      *pErrCode = RC_FAILED;
      return 0;
    }
    return static_cast<uint64_t>(length);
  });
}

TVX_EXPORT uint32_t TvxGetResultNode(HTVXRESULT result, uint64_t index, PNODE* pNode) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (pNode) *pNode = nullptr;
    if (BadResultArguments(__LINE__, result, pNode)) return RC_BAD_PARAMETER;
    const auto& nodes = Result(result)->value.nodes;
    int64_t length = 0;
    if (nodes && tvx::engine::Failed(nodes->GetLength(length))) length = 0;
    // Without a node list, or when its length cannot be read, length is 0 and every index is
    // refused, so nodes is not dereferenced below when it is null. With 3 nodes, indexes 0 to 2
    // pass and 3 is refused.
    if (index >= static_cast<uint64_t>(length)) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. index[%u] count[%u]", index, length);
      return RC_BAD_PARAMETER;
    }
    tvx::engine::Ref<tvx::engine::Node> node;
    // A call that succeeds without giving a node is treated as a failure too, so HandOutNode
    // always receives a real node.
    if (const auto s = nodes->GetItem(static_cast<int64_t>(index), node);
        tvx::engine::Failed(s) || !node) {
      TVX_LOG(LOG_ERROR, s, "get_item() failed. index[%u]", index);
      return RC_FAILED;
    }
    // A new handle is made on each call, so asking twice for the same index makes two handles.
    return tvx::api::HandOutNode(node, pNode);
  });
}
