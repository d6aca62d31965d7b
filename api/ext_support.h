// Helpers of the extension functions (prefix Tvx): the string and byte
// protocols by which their results reach a caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "api/xpdocument.h"
#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/tarvex_domdoc.h"

namespace tvx::api {

// The size protocol's decision for a result of `length` units: false with
// RC_OK for a null buffer (a size query), false with RC_BUFFER_SHORT for a
// buffer too small for the units (and the terminator, when `terminated`),
// true when the result is to be written. A short buffer is an outcome of
// the protocol: no record.
inline bool ResultFits(uint64_t length, const void* outBuf, uint64_t outBufSize, bool terminated,
                       uint32_t* pErrCode) noexcept {
  if (outBuf == nullptr) {
    *pErrCode = RC_OK;
    return false;
  }
  const uint64_t needed = terminated ? length + 1 : length;
  if (outBufSize < needed) {
    *pErrCode = RC_BUFFER_SHORT;
    return false;
  }
  return true;
}

// Returns `length`; copies the units (and a terminator) when they fit.
template <class Unit>
uint64_t DeliverUnits(const Unit* data, uint64_t length, Unit* outBuf, uint64_t outBufSize,
                      bool terminated, uint32_t* pErrCode) noexcept {
  if (!ResultFits(length, outBuf, outBufSize, terminated, pErrCode)) return length;
  if (length != 0) std::memcpy(outBuf, data, static_cast<size_t>(length) * sizeof(Unit));
  if (terminated) outBuf[length] = Unit{};
  *pErrCode = RC_OK;
  return length;
}

inline uint64_t DeliverString(std::u16string_view text, TVCHAR* outBuf, uint64_t outBufSize,
                              uint32_t* pErrCode) noexcept {
  return DeliverUnits<char16_t>(text.data(), text.size(), outBuf, outBufSize, true, pErrCode);
}

inline uint64_t DeliverBytes(const void* data, uint64_t size, uint8_t* outBuf, uint64_t outBufSize,
                             uint32_t* pErrCode) noexcept {
  return DeliverUnits<uint8_t>(static_cast<const uint8_t*>(data), size, outBuf, outBufSize, false,
                               pErrCode);
}

// The flat exports' pointer-and-code check (api/flat_support.h) with the
// records of the extension's unit.
bool BadPointerAndCode(uint32_t line, const char16_t* name, const void* pointer,
                       uint32_t* pErrCode) noexcept;

// Stores a new handle of `node` in *pOut: RC_OK, or RC_FAILED with a record.
uint32_t HandOutNode(const engine::Ref<engine::Node>& node, PNODE* pOut) noexcept;

// The flat document behind a document handle of either API (a traverser
// document holds one), or null.
inline CTarvex_DomDoc* AnyFlatDoc(HTVXDOC h) noexcept {
  auto* base = reinterpret_cast<CTarvex_DocBase*>(h);
  if (auto* flat = dynamic_cast<CTarvex_DomDoc*>(base)) return flat;
  if (auto* xp = dynamic_cast<CXpDocument*>(base)) return xp->FlatDocument();
  return nullptr;
}

}  // namespace tvx::api
