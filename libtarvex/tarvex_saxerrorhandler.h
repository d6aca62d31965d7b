// CTarvex_saxErrorHandler: the error handler of the image divider. It keeps
// the line and column of the last fatal error (the place where the parse
// stopped) and records the engine's message. Records use the unit
// "libtarvex/tarvex_saxerrorhandler".
#pragma once

#include <cstdint>
#include <string>

#include "libtarvex/engine/engine.h"

namespace tvx {

class CTarvex_saxErrorHandler final : public engine::SaxErrorHandler {
 public:
  CTarvex_saxErrorHandler() noexcept = default;
  ~CTarvex_saxErrorHandler() override = default;

  engine::Status Error(engine::SaxLocator* pLocator, const char16_t* pwchErrorMessage,
                       engine::Status hrErrorCode) noexcept override;
  engine::Status FatalError(engine::SaxLocator* pLocator, const char16_t* pwchErrorMessage,
                            engine::Status hrErrorCode) noexcept override;
  engine::Status IgnorableWarning(engine::SaxLocator* pLocator, const char16_t* pwchErrorMessage,
                                  engine::Status hrErrorCode) noexcept override;

  int32_t Line() const noexcept { return m_nLine; }
  int32_t Column() const noexcept { return m_nColumn; }
  // The message of the last fatal error ("" when it could not be kept).
  const std::u16string& Message() const noexcept { return m_message; }

 private:
  std::u16string m_message;
  int32_t m_nLine = 0;
  int32_t m_nColumn = 0;
};

}  // namespace tvx
