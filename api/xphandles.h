// Conversions between the traverser API's opaque handles and its objects.
#pragma once

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_docbase.h"
#include "api/xpdocument.h"
#include "api/xptraverser.h"

namespace tvx::xp {

// A traverser-document handle points at the CTarvex_DocBase part, as every
// document handle does, so that DeleteDoc can destroy either kind.
inline CXpDocument* Doc(HTVXDOC h) noexcept {
  return static_cast<CXpDocument*>(reinterpret_cast<CTarvex_DocBase*>(h));
}
inline HTVXDOC ToHandle(CXpDocument* d) noexcept {
  return reinterpret_cast<HTVXDOC>(static_cast<CTarvex_DocBase*>(d));
}
inline CXpTraverser* Traverser(HXPTRAVERSER h) noexcept {
  return reinterpret_cast<CXpTraverser*>(h);
}
inline HXPTRAVERSER ToHandle(CXpTraverser* t) noexcept {
  return reinterpret_cast<HXPTRAVERSER>(t);
}

}  // namespace tvx::xp
