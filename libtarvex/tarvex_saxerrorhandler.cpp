/*
 * Remembers where and why a parse broke off and hands the engine's status back unchanged. Error
 * and IgnorableWarning store nothing; FatalError overwrites position and message each time it gets
 * a locator, so the getters show the latest such call.
 */
#include "libtarvex/tarvex_saxerrorhandler.h"

#include "logging/log.h"

#define TVX_LOG_UNIT "libtarvex/tarvex_saxerrorhandler"

namespace tvx {

using log::LOG_ERROR;
using log::LOG_WARNING;

engine::Status CTarvex_saxErrorHandler::Error(engine::SaxLocator*, const char16_t*,
                                              engine::Status hrErrorCode) noexcept {
  return hrErrorCode;
}

engine::Status CTarvex_saxErrorHandler::IgnorableWarning(engine::SaxLocator*, const char16_t*,
                                                         engine::Status hrErrorCode) noexcept {
  return hrErrorCode;
}

engine::Status CTarvex_saxErrorHandler::FatalError(engine::SaxLocator* pLocator,
                                                   const char16_t* pwchErrorMessage,
                                                   engine::Status hrErrorCode) noexcept {
  if (!pLocator) {
    TVX_LOG(LOG_ERROR, 0, "pLocator is NULL.");
    return hrErrorCode;
  }
  engine::Status s = pLocator->GetLineNumber(m_nLine);
  if (engine::Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "getLineNumber() failed.");
    // A failed query must not leave the line of an earlier error behind, so 0 replaces it.
    m_nLine = 0;
  }
  s = pLocator->GetColumnNumber(m_nColumn);
  if (engine::Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "getColumnNumber() failed.");
    m_nColumn = 0;
  }
  // The string assignment can run out of memory, and an exception leaving this noexcept method
  // would end the program.
  try {
    m_message = pwchErrorMessage != nullptr ? pwchErrorMessage : u"";
  } catch (...) {
    m_message.clear();
  }
  if (pwchErrorMessage) {
    TVX_LOG(LOG_WARNING, 0, "SAX fatal error: [%d:%d]%s", m_nLine, m_nColumn, pwchErrorMessage);
  }
  return hrErrorCode;
}

}  // namespace tvx
