// The common base of the two kinds of document handle (flat and traverser),
// so that one function, DeleteDoc alias xpCloseDoc, destroys either.
#pragma once

namespace tvx {

class CTarvex_DocBase {
 public:
  virtual ~CTarvex_DocBase() = default;

 protected:
  CTarvex_DocBase() = default;
  CTarvex_DocBase(const CTarvex_DocBase&) = delete;
  CTarvex_DocBase& operator=(const CTarvex_DocBase&) = delete;
};

}  // namespace tvx
