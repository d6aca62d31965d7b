// Shared helpers of the exported functions: handle conversions and the
// boundary guard that keeps exceptions inside the library.
#pragma once

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_docbase.h"
#include "libtarvex/tarvex_domdoc.h"
#include "libtarvex/tarvex_domnode.h"

namespace tvx::api {

inline CTarvex_DomDoc* FlatDoc(HTVXDOC h) noexcept {
  return static_cast<CTarvex_DomDoc*>(reinterpret_cast<CTarvex_DocBase*>(h));
}
inline HTVXDOC ToHandle(CTarvex_DocBase* d) noexcept { return reinterpret_cast<HTVXDOC>(d); }
inline CTarvex_DomNode* Node(PNODE h) noexcept { return reinterpret_cast<CTarvex_DomNode*>(h); }
inline PNODE ToHandle(CTarvex_DomNode* n) noexcept { return reinterpret_cast<PNODE>(n); }

}  // namespace tvx::api

// Exported function definitions use this linkage.
#define TVX_EXPORT extern "C" __attribute__((visibility("default")))
