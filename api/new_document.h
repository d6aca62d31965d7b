// The first steps of every flat function that makes a document.
#pragma once

#include <cstdint>
#include <memory>

#include "libtarvex/tarvex_domdoc.h"

namespace tvx::api {

// A new document object holding an empty engine document, or null with its
// record written and RC_FAILED stored at pErrCode.
std::unique_ptr<CTarvex_DomDoc> NewInitializedDocument(uint32_t* pErrCode) noexcept;

}  // namespace tvx::api
