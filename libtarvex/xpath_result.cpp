// Runs an XPath expression or serializes a node through the engine and turns the status into small
// numeric codes plus a log record. EvaluateXPath allocates the result first and lets the engine
// fill it in place, so the unique_ptr frees it on each failure path.
#define TVX_LOG_UNIT "libtarvex/xpath_result"

#include "libtarvex/xpath_result.h"

#include <new>

#include "logging/log.h"

namespace tvx {

using engine::Failed;
using engine::Status;
using log::LOG_ERROR;

std::unique_ptr<CTarvex_XPathResult> EvaluateXPath(engine::Document* document,
                                                   engine::Node* context, const char16_t* xpath,
                                                   const char16_t* namespaces,
                                                   uint32_t& code) noexcept {
  std::unique_ptr<CTarvex_XPathResult> result(new (std::nothrow) CTarvex_XPathResult());
  if (!result) {
    TVX_LOG(LOG_ERROR, engine::kOutOfMemory, "No memory for the XPath result.");
    code = 1;
    return nullptr;
  }
  const Status s = engine::Evaluate(document, context, xpath, namespaces, result->value);
  // Tested ahead of the general failure branch, so that a refused context keeps its own code 2.
  if (s == engine::kInvalidArg) {
    TVX_LOG(LOG_ERROR, s, "The context node is refused (a namespace declaration, or a node of another document). xpath[%s]", xpath);
    code = 2;
    return nullptr;
  }
  if (Failed(s)) {
    // The engine's failure details supply the logged code when they are set; otherwise the
    // returned status is logged.
    const engine::XPathFailure& why = engine::LastXPathFailure();
    TVX_LOG(LOG_ERROR, why.failed ? why.code : s, "Evaluate() failed. xpath[%s] reason[%s]", xpath,
            why.reason.c_str());
    code = 1;
    return nullptr;
  }
  code = 0;
  return result;
}

uint32_t NodeMarkup(engine::Node* node, std::string& utf8) noexcept {
  const Status s = engine::SerializeNode(node, utf8);
  if (Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "SerializeNode() failed.");
    return 1;
  }
  return 0;
}

}  // namespace tvx
