/*
 * Splits an image into the XML text at its front and the application bytes behind it.
 * DivideXMLandAppData first gets the boundary from a SAX pass, in which the content handler stops
 * the reader at the root's end and JudgeParse turns that stop into an offset; it then copies the
 * tail and converts the head to UTF-16. DivideAndLoadInOnePass reaches a boundary without the SAX
 * reader, by searching for the end tag and loading the text before it straight into a document.
 * Results travel in an ImageBoundary, which is meaningful only after a successful return.
 */
#include "libtarvex/divider.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/failure_slots.h"
#include "libtarvex/tarvex_saxcontent.h"
#include "libtarvex/tarvex_saxerrorhandler.h"
#include "logging/log.h"
#include "platform/utf.h"
#include "libtarvex/byte_to_wide.h"

#define TVX_LOG_UNIT "tarvex/tarvex"

namespace tvx {

using log::LOG_ERROR;
using log::LOG_WARNING;

namespace {

constexpr uint64_t kMaxImageSize = 0xFFFFFFFFu;
// Equal to kMaxByteToWideBytes, so an XML part accepted here is not refused for its size by
// ByteToWideChar.
constexpr uint64_t kMaxXmlPartSize = 0x7FFFFFFFu;
constexpr char kRootEndTag[] = "</cmd>";
// sizeof counts the terminating NUL, hence 7 - 1 = 6.
constexpr uint64_t kRootEndTagSize = sizeof kRootEndTag - 1;

uint32_t HighPart(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
uint32_t LowPart(uint64_t v) { return static_cast<uint32_t>(v); }

// The boundary lies right after the root's end tag, which must be "</cmd>".
bool EndsWithRootEndTag(const uint8_t* pData, uint64_t dataSize, uint64_t end) noexcept {
  // The two range tests must precede memcmp, since they keep it inside the buffer. With end = 100
  // the bytes 94 to 99 are compared.
  return end >= kRootEndTagSize && end <= dataSize &&
         std::memcmp(pData + end - kRootEndTagSize, kRootEndTag, kRootEndTagSize) == 0;
}

// Turns the outcome of the SAX pass into the division's result.
uint32_t JudgeParse(engine::Status s, const CTarvex_saxContent& content,
                    const CTarvex_saxErrorHandler& errors, const engine::SaxReader& reader,
                    const uint8_t* pData, uint64_t dataSize, ImageBoundary& boundary) noexcept {
  // The handler's deliberate stop also arrives as a failure status, so it has to be sorted out
  // before the general failure branch below.
  if (s == engine::kFail && content.XmlEnded()) {
    if (errors.Line() == 0 && errors.Column() == 0) {
      NoteImageFailure(TVX_FAILURE_NOT_WELL_FORMED, u"The image holds no XML text.", 0, 0,
                       UINT64_MAX);
      TVX_LOG(LOG_ERROR, 0, "No XMLdata.");
      return RC_FAILED;
    }
    const uint64_t end = reader.StopOffset();
    // XML also allows a self-closed root, or white space before the tag's closing bracket. Both
    // are well formed but fail this byte comparison.
    if (!EndsWithRootEndTag(pData, dataSize, end)) {
      NoteImageFailure(TVX_FAILURE_NO_BOUNDARY, u"The root element does not end with </cmd>.",
                       errors.Line(), errors.Column(), end);
      TVX_LOG(LOG_ERROR, 0, "findApplicationData() failed.");
      return RC_FAILED;
    }
    boundary.xmlSize = end;
    boundary.hasAppData = true;
    // The boundary is already filled in when the size check runs, so callers must go by the return
    // code and not by its fields.
    return CheckXmlPartSize(end);
  }
  if (engine::Failed(s)) {
    if (content.RootStarted()) {
      // A root of another name never ends the XML part at "</cmd>".
      const bool cmdRoot = content.RootName() != nullptr &&
                           std::u16string_view(content.RootName()) == u"cmd";
      NoteImageFailure(cmdRoot ? TVX_FAILURE_TRUNCATED : TVX_FAILURE_NO_BOUNDARY,
                       errors.Message().c_str(), errors.Line(), errors.Column(),
                       reader.StopOffset());
      return RC_XML_MALFORMED;  // the engine's record only
    }
    NoteImageFailure(TVX_FAILURE_NOT_WELL_FORMED, errors.Message().c_str(), errors.Line(),
                     errors.Column(), reader.StopOffset());
    TVX_LOG(LOG_ERROR, s, "parse() failed.");
    return RC_FAILED;
  }
  TVX_LOG(LOG_WARNING, 0, "only XMLdata");
  boundary.xmlSize = dataSize;
  boundary.hasAppData = false;
  return CheckXmlPartSize(dataSize);
}

// The SAX reader counts the columns of a CDATA section's text in bytes, a
// load counts characters. They can tell different columns for the stop only
// when its line holds non-ASCII bytes and there is a CDATA section.
bool StopColumnsMayDiffer(const uint8_t* pData, uint64_t xmlSize) noexcept {
  // Walks back to the start of the line holding the stop. If a newline at offset 5 is the last one
  // in a 12-byte text, lineStart becomes 6.
  uint64_t lineStart = xmlSize;
  while (lineStart > 0 && pData[lineStart - 1] != '\n') --lineStart;
  bool nonAscii = false;
  for (uint64_t i = lineStart; i < xmlSize && !nonAscii; ++i) nonAscii = pData[i] >= 0x80;
  // The search covers the whole text, because a section may open on an earlier line. This errs
  // towards true, which merely makes the one-pass route decline.
  return nonAscii && std::string_view(reinterpret_cast<const char*>(pData), xmlSize)
                             .find("<![CDATA[") != std::string_view::npos;
}

// Copies the bytes behind the XML text into a new block; null for none.
uint32_t CopyAppData(const uint8_t* pData, uint64_t dataSize, uint64_t xmlSize, uint8_t** pAppData,
                     uint64_t* pAppDataSize) noexcept {
  // Needs xmlSize <= dataSize, or the subtraction wraps. EndsWithRootEndTag has ensured that for a
  // boundary with hasAppData set.
  const uint64_t size = dataSize - xmlSize;
  *pAppData = nullptr;
  // An empty tail skips malloc, which may return null for size 0 and would then be taken for a
  // failure.
  if (size != 0) {
    errno = 0;
    *pAppData = static_cast<uint8_t*>(std::malloc(size));
    if (!*pAppData) {
      TVX_LOG(LOG_ERROR, errno, "malloc() failed.");
      return RC_FAILED;
    }
    std::memcpy(*pAppData, pData + xmlSize, size);
  }
  *pAppDataSize = size;
  return RC_OK;
}

}  // namespace

uint32_t CheckImageSize(uint64_t dataSize) noexcept {
  // The limit itself still passes; one byte more is logged as HighPart 1, LowPart 0.
  if (dataSize <= kMaxImageSize) return RC_OK;
  NoteFailure(FailureGroup::kLoad, TVX_FAILURE_TOO_LARGE, 0, u"The image is 4 GiB or larger.");
  TVX_LOG(LOG_ERROR, 0, "dataSize is too large. dataSize.HighPart[%u] dataSize.LowPart[%u]",
          HighPart(dataSize), LowPart(dataSize));
  return RC_FAILED;
}

uint32_t CheckXmlPartSize(uint64_t xmlSize) noexcept {
  if (xmlSize <= kMaxXmlPartSize) return RC_OK;
  NoteFailure(FailureGroup::kLoad, TVX_FAILURE_TOO_LARGE, 0, u"The XML text is 2 GiB or larger.");
  TVX_LOG(LOG_ERROR, 0, "XML part is too large. xmlSize.HighPart[%u] xmlSize.LowPart[%u]",
          HighPart(xmlSize), LowPart(xmlSize));
  return RC_FAILED;
}

uint32_t FindImageBoundary(const uint8_t* pData, uint64_t dataSize,
                           ImageBoundary& boundary) noexcept {
  if (const uint32_t rc = CheckImageSize(dataSize); rc != RC_OK) return rc;

  std::unique_ptr<engine::SaxReader> reader;
  if (const engine::Status s = engine::SaxReader::Create(reader); engine::Failed(s) || !reader) {
    // A success status without a reader is logged as kFail, since the status alone would not show
    // an error.
    TVX_LOG(LOG_ERROR, engine::Failed(s) ? s : engine::kFail, "CoCreateInstance() failed.");
    return RC_FAILED;
  }
  std::unique_ptr<CTarvex_saxContent> content(new (std::nothrow) CTarvex_saxContent());
  if (!content) {
    TVX_LOG(LOG_ERROR, 0, "new CTarvex_saxContent() failed.");
    return RC_FAILED;
  }
  // The reader gets a raw pointer while ownership stays here. Both handlers must live past Parse,
  // because JudgeParse reads what they collected.
  if (const engine::Status s = reader->PutContentHandler(content.get()); engine::Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "putContentHandler() failed.");
    return RC_FAILED;
  }
  std::unique_ptr<CTarvex_saxErrorHandler> errors(new (std::nothrow) CTarvex_saxErrorHandler());
  if (!errors) {
    TVX_LOG(LOG_ERROR, 0, "new CTarvex_saxErrorHandler() failed.");
    return RC_FAILED;
  }
  if (const engine::Status s = reader->PutErrorHandler(errors.get()); engine::Failed(s)) {
    TVX_LOG(LOG_ERROR, s, "putErrorHandler() failed.");
    return RC_FAILED;
  }
  const engine::Status s = reader->Parse(pData, dataSize);
  return JudgeParse(s, *content, *errors, *reader, pData, dataSize, boundary);
}

// A false result is no verdict on the image: this function logs nothing itself and leaves boundary
// as it was. The document may already have been loaded by then, as the root's end position is
// asked for only afterwards.
bool DivideAndLoadInOnePass(const uint8_t* pData, uint64_t dataSize, CTarvex_DomDoc& doc,
                            ImageBoundary& boundary) noexcept {
  if (dataSize > kMaxImageSize) return false;
  if (dataSize >= 3 && pData[0] == 0xEF && pData[1] == 0xBB && pData[2] == 0xBF) return false;
  const size_t tag = std::string_view(reinterpret_cast<const char*>(pData), dataSize).find(kRootEndTag);
  if (tag == std::string_view::npos) return false;
  // Takes the first match, so a tag found at 94 gives 100. That match could lie in a comment or
  // close a nested element, so the load below has to confirm that the cut text is complete XML.
  const uint64_t xmlSize = tag + kRootEndTagSize;
  // The load stands last because it is the only condition that touches doc; the size, NUL, UTF-8
  // and column tests can all decline before it.
  if (xmlSize > kMaxXmlPartSize || std::memchr(pData, 0, xmlSize) != nullptr ||
      !platform::IsValidUtf8(pData, xmlSize) || StopColumnsMayDiffer(pData, xmlSize) ||
      !doc.TryLoadXMLUtf8(pData, xmlSize)) {
    return false;
  }
  int32_t line = 0, column = 0;
  const engine::Document* loaded = doc.EngineDocument();
  if (loaded == nullptr || !loaded->RootEndPosition(line, column)) return false;

  // The SAX pass's handlers see the root start and end (inner elements only
  // change their depth), and the reader reports the stop at that end.
  CTarvex_saxContent content;
  CTarvex_saxErrorHandler errors;
  constexpr char16_t kRoot[] = u"cmd";
  constexpr int32_t kRootUnits = 3;
  // The order matters: the root must be started before it is ended, and the status returned by
  // EndElement is what FatalError is then given, at the position taken from the loaded document.
  content.StartElement(u"", 0, kRoot, kRootUnits, kRoot, kRootUnits);
  const engine::Status stop = content.EndElement(u"", 0, kRoot, kRootUnits, kRoot, kRootUnits);
  engine::FixedSaxLocator where(line, column);
  errors.FatalError(&where, engine::kSaxStoppedMessage, stop);
  boundary.xmlSize = xmlSize;
  boundary.hasAppData = true;
  return true;
}

uint32_t DivideXMLandAppData(const uint8_t* pData, uint64_t dataSize, char16_t** pXMLdata,
                             uint64_t* pXMLdataSize, uint8_t** pAppData,
                             uint64_t* pAppDataSize) noexcept {
  if (!pData || !pXMLdata || !pXMLdataSize || !pAppData || !pAppDataSize) {
    TVX_LOG(LOG_ERROR, 0,
            "Bad parameter. pData[0x%p] pXMLdata[0x%p] pXMLdataSize[0x%p] pAppData[0x%p] "
            "pAppDataSize[0x%p]",
            pData, pXMLdata, pXMLdataSize, pAppData, pAppDataSize);
    return RC_BAD_PARAMETER;
  }
  ImageBoundary boundary;
  if (const uint32_t rc = FindImageBoundary(pData, dataSize, boundary); rc != RC_OK) return rc;

  // Without application data, *pAppData and *pAppDataSize are not written and keep the caller's
  // values.
  if (boundary.hasAppData) {
    if (const uint32_t rc = CopyAppData(pData, dataSize, boundary.xmlSize, pAppData, pAppDataSize);
        rc != RC_OK) {
      return rc;  // *pAppData is null
    }
  }
  // The count includes the terminator and is in UTF-16 units, not bytes: 12 ASCII bytes store 13
  // in *pXMLdataSize.
  const int64_t units = ByteToWideChar(pData, boundary.xmlSize, pXMLdata);
  if (units == 0) {
    TVX_LOG(LOG_ERROR, 0, "ByteToWideChar() failed.");
    // The tail was copied before the conversion, so it must be released here. Without hasAppData
    // the pointer is still the caller's own value and must not be freed.
    if (boundary.hasAppData) {
      std::free(*pAppData);
      *pAppData = nullptr;
    }
    return RC_FAILED;
  }
  *pXMLdataSize = static_cast<uint64_t>(units);
  return RC_OK;
}

}  // namespace tvx
