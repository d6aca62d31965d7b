// DivideXMLandAppData: splits a combined image (XML text, then opaque
// application data) at the end of its root element, which must be the end
// tag "</cmd>". Records use the unit "tarvex/tarvex".
#pragma once

#include <cstdint>

#include "libtarvex/tarvex_domdoc.h"

namespace tvx {

// Where an image divides.
struct ImageBoundary {
  uint64_t xmlSize = 0;     // bytes of XML text from offset 0
  bool hasAppData = false;  // false: the XML text filled the image and was not stopped
};

// Images of 4 GiB or more and XML parts of 2 GiB or more are refused with
// RC_FAILED and a record (RC_TOO_LARGE belongs to the serialization, not to
// loading); RC_OK otherwise.
uint32_t CheckImageSize(uint64_t dataSize) noexcept;
uint32_t CheckXmlPartSize(uint64_t xmlSize) noexcept;

// Runs the SAX pass over the image and finds the boundary: RC_OK, RC_FAILED
// or RC_XML_MALFORMED, with the records of the division.
// pData must not be null. Reads nothing beyond the root's end tag.
uint32_t FindImageBoundary(const uint8_t* pData, uint64_t dataSize,
                           ImageBoundary& boundary) noexcept;

// Divides and loads the image in one parse where that gives what the SAX
// pass would: the text up to the first "</cmd>" is loaded into `doc`
// (TryLoadXMLUtf8). When it loads, it is the XML part that FindImageBoundary
// finds, because a well-formed text ending in "</cmd>" ends with its root's
// end tag, where the SAX pass stops; the division's records are then written
// as that pass writes them. False, with no record written, when the image
// needs the SAX pass: no "</cmd>", a text that does not load, a byte-order
// mark, a NUL or bytes that are not UTF-8 in the text, sizes over the limits.
// pData must not be null.
bool DivideAndLoadInOnePass(const uint8_t* pData, uint64_t dataSize, CTarvex_DomDoc& doc,
                            ImageBoundary& boundary) noexcept;

// Divides the image into a new UTF-16 XML text (length in units including
// the terminator) and a new application-data block (null with size 0 when
// empty), both from malloc and owned by the caller. When the XML text fills
// the image, pAppData and pAppDataSize are left as the caller set them. On
// failure every output the call had set is freed and set to null.
uint32_t DivideXMLandAppData(const uint8_t* pData, uint64_t dataSize, char16_t** pXMLdata,
                             uint64_t* pXMLdataSize, uint8_t** pAppData,
                             uint64_t* pAppDataSize) noexcept;

}  // namespace tvx
