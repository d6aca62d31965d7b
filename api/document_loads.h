// The loads behind CreateDocByFile and CreateDocByBin, shared with the
// extension's loads, which add the choice to keep white-space-only text.
// Each writes the records and codes of the function it serves; failures are
// noted in the thread's load-failure slot by the core.
#pragma once

#include <cstdint>

#include "include/zyrkaltarvex.h"

namespace tvx::api {

// CreateDocByFile's load (pFilePath and pErrCode checked by the caller).
HTVXDOC LoadFileDocument(const TVCHAR* pFilePath, bool keepBlanks, uint32_t* pErrCode) noexcept;
// CreateDocByBin's load, with its argument checks.
HTVXDOC LoadBinDocument(const uint8_t* pXMLbyteData, uint64_t dataSize, uint32_t withAppData,
                        bool keepBlanks, uint32_t* pErrCode) noexcept;

}  // namespace tvx::api
