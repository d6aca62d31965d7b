// The calling thread's last XPath failure, read from libxml2's context error:
// its message, its number and, for a compile error, the byte offset in the
// expression, told as a 1-based position in UTF-16 units.
#include <libxml/xpathInternals.h>

#include <string>

#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/xpath_failure_record.h"
#include "libtarvex/engine/libxml2/xml_text.h"
#include "libtarvex/engine/libxml2/xpath_support.h"
#include "platform/utf.h"

namespace tvx::engine {
namespace {
thread_local XPathFailure t_lastFailure;
}  // namespace

const XPathFailure& LastXPathFailure() noexcept { return t_lastFailure; }
void ClearLastXPathFailure() noexcept { detail::ClearXPathFailure(); }

namespace detail {

void ClearXPathFailure() noexcept { ResetXPathFailure(t_lastFailure); }

void NoteXPathFailure(const char16_t* reason) noexcept { SetXPathFailure(t_lastFailure, reason); }

void NoteXPathFailure(const xmlXPathContext* ctx, const std::string& expression,
                      const std::string& message) noexcept {
  const xmlError& e = ctx->lastError;
  if (e.code == 0) {
    NoteXPathFailure(u"The expression cannot be evaluated.");
    return;
  }
  ClearXPathFailure();
  t_lastFailure.failed = true;
  t_lastFailure.code = static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(e.code));
  // A position only where libxml2 parsed the expression itself (str1 is its
  // copy); errors found while evaluating have none.
  if (e.str1 != nullptr && e.int1 >= 0 && static_cast<size_t>(e.int1) <= expression.size()) {
    t_lastFailure.position =
        platform::Utf8ToUtf16Length(reinterpret_cast<const uint8_t*>(expression.data()),
                                    static_cast<size_t>(e.int1)) + 1;
  }
  try {
    std::string reason = message.empty() ? std::string("XPath error") : message;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    t_lastFailure.reason = ToU16(reason);
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace tvx::engine
