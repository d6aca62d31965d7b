// Exported node questions of the extension: kind, name, string-value and one
// navigation step, for any node kind. An ordinary answer writes no record.
#define TVX_LOG_UNIT "tarvex/tvx"

#include <string>

#include "api/api.h"
#include "api/ext_support.h"
#include "api/flat_support.h"
#include "api/xphandles.h"
#include "libtarvex/node_inspection.h"
#include "logging/log.h"

using tvx::api::Node;
using tvx::api::RunGuarded;
using tvx::engine::Step;
using tvx::log::LOG_ERROR;

namespace {

// Shared by the node and traverser questions. *pKind is written only with RC_OK, so after a
// failure the caller's variable keeps its old value. Callers check pKind first.
uint32_t KindOf(PNODE node, uint32_t* pKind) noexcept {
  uint32_t kind = 0;
  const uint32_t code = tvx::InspectNodeKind(Node(node)->Node(), kind);
  if (code == RC_OK) *pKind = kind;
  return code;
}

// A node string (name or string-value) by the string protocol.
template <class Inspect>
uint64_t NodeString(PNODE node, TVCHAR* outBuf, uint64_t outBufSize, uint32_t* pErrCode,
                    Inspect inspect) {
  // The inspector fills a local string, so the caller's buffer is untouched if it fails, and its
  // code is passed on unchanged.
  std::u16string text;
  if (const uint32_t code = inspect(Node(node)->Node(), text); code != RC_OK) {
    *pErrCode = code;
    return 0;
  }
  // The returned length leaves out the terminator but the buffer must hold it: a name of 5 units
  // needs an outBufSize of 6, and with 5 the call returns 5 and RC_BUFFER_SHORT.
  return tvx::api::DeliverString(text, outBuf, outBufSize, pErrCode);
}

// Translates the public relation number into the engine's step. An unlisted number gives false and
// leaves step alone, which TvxGetRelative reports as a bad parameter; a new relation needs a case
// here.
bool StepOf(uint32_t relation, Step& step) noexcept {
  switch (relation) {
    case TVX_FIRST_CHILD: step = Step::kFirstChild; return true;
    case TVX_LAST_CHILD: step = Step::kLastChild; return true;
    case TVX_NEXT_SIBLING: step = Step::kNextSibling; return true;
    case TVX_PREVIOUS_SIBLING: step = Step::kPreviousSibling; return true;
    case TVX_PARENT: step = Step::kParent; return true;
    case TVX_FIRST_CHILD_ELEMENT: step = Step::kFirstChildElement; return true;
    case TVX_NEXT_SIBLING_ELEMENT: step = Step::kNextSiblingElement; return true;
    default: return false;
  }
}

}  // namespace

TVX_EXPORT uint32_t TvxGetNodeKind(PNODE node, uint32_t* pKind) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!node || !pKind) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. node[0x%p] pKind[0x%p]", node, pKind);
      return RC_BAD_PARAMETER;
    }
    return KindOf(node, pKind);
  });
}

TVX_EXPORT uint32_t TvxGetTraverserKind(HXPTRAVERSER traverser, uint32_t* pKind) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    if (!traverser || !pKind) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. traverser[0x%p] pKind[0x%p]", traverser, pKind);
      return RC_BAD_PARAMETER;
    }
    // The traverser is reduced to the handle of its node, so the answer is the one TvxGetNodeKind
    // gives for that node.
    return KindOf(tvx::xp::Traverser(traverser)->NodeHandle(), pKind);
  });
}

TVX_EXPORT uint64_t TvxGetNodeName(PNODE node, TVCHAR* outBuf, uint64_t outBufSize,
                                   uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    // __LINE__ is taken here rather than in the helper, so the record points to the function that
    // was called.
    if (tvx::api::BadPointerAndCode(__LINE__, u"node", node, pErrCode)) return 0;
    return NodeString(node, outBuf, outBufSize, pErrCode, tvx::InspectNodeName);
  });
}

TVX_EXPORT uint64_t TvxGetNodeString(PNODE node, TVCHAR* outBuf, uint64_t outBufSize,
                                     uint32_t* pErrCode) {
  return RunGuarded<uint64_t>(0, pErrCode, [&]() -> uint64_t {
    if (tvx::api::BadPointerAndCode(__LINE__, u"node", node, pErrCode)) return 0;
    return NodeString(node, outBuf, outBufSize, pErrCode, tvx::InspectNodeString);
  });
}

TVX_EXPORT uint32_t TvxGetRelative(PNODE node, uint32_t relation, PNODE* pResult) {
  return RunGuarded<uint32_t>(RC_FAILED, [&]() -> uint32_t {
    // Cleared before any check, so the caller finds null after every failure and also when there
    // is no such relative.
    if (pResult) *pResult = nullptr;
    Step step{};
    // StepOf comes last in the condition, so step holds a real value whenever the check passes.
    if (!node || !pResult || !StepOf(relation, step)) {
      TVX_LOG(LOG_ERROR, 0, "Bad parameter. node[0x%p] relation[%u] pResult[0x%p]", node,
              relation, pResult);
      return RC_BAD_PARAMETER;
    }
    tvx::engine::Ref<tvx::engine::Node> found;
    // A step that succeeds but finds nothing gives RC_OK with an empty found. The caller then gets
    // RC_OK and the null stored above, which is how a missing relative differs from a failure.
    if (const uint32_t code = tvx::InspectRelative(Node(node)->Node(), step, found);
        code != RC_OK || !found) {
      return code;
    }
    return tvx::api::HandOutNode(found, pResult);
  });
}
