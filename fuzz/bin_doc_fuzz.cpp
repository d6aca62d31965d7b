// CreateDocByBin on arbitrary bytes, as plain XML (withAppData 0) and as a
// combined image (withAppData 1). A document that loads is written back by
// the size protocol (both calls must agree) and its image read again; its
// serialization must load back to an equal tree (fuzz/round_trip.h). Where
// the one-pass division divides, the SAX pass must stop at the same byte,
// line and column.
#include <cstdint>
#include <memory>
#include <vector>

#include "api/api.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/round_trip.h"
#include "include/zyrkaltarvex.h"
#include "libtarvex/engine/engine.h"
#include "libtarvex/tarvex_domdoc.h"
#include "libtarvex/tarvex_saxcontent.h"
#include "libtarvex/tarvex_saxerrorhandler.h"
#include "libtarvex/divider.h"

using tvx::fuzz::Check;

namespace {

void WriteBack(HTVXDOC doc) {
  uint32_t code = 99;
  const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
  if (code != RC_OK) return;
  std::vector<uint8_t> image(size ? size : 1);
  uint32_t fillCode = 99;
  const uint64_t filled = GetXMLandAppDataBin(doc, image.data(), size, &fillCode);
  Check(fillCode == RC_OK && filled == size);

  uint64_t appSize = GetAppData(doc, nullptr, 0, &code);
  if (code == RC_OK && appSize) {
    std::vector<uint8_t> app(appSize);
    Check(GetAppData(doc, app.data(), appSize, &code) == appSize && code == RC_OK);
  }

  HTVXDOC again = CreateDocByBin(image.data(), size, 1, &code);
  DeleteDoc(again);
  tvx::fuzz::CheckRoundTrip(*tvx::api::FlatDoc(doc)->EngineDocument());
}

void CompareDivisions(const uint8_t* data, size_t size) {
  tvx::CTarvex_DomDoc doc;
  tvx::ImageBoundary quick;
  if (!tvx::DivideAndLoadInOnePass(data, size, doc, quick)) return;
  int32_t line = 0, column = 0;
  Check(doc.EngineDocument()->RootEndPosition(line, column));

  std::unique_ptr<tvx::engine::SaxReader> reader;
  Check(!tvx::engine::Failed(tvx::engine::SaxReader::Create(reader)));
  tvx::CTarvex_saxContent content;
  tvx::CTarvex_saxErrorHandler errors;
  reader->PutContentHandler(&content);
  reader->PutErrorHandler(&errors);
  Check(reader->Parse(data, size) == tvx::engine::kFail && content.XmlEnded());
  Check(reader->StopOffset() == quick.xmlSize);
  Check(errors.Line() == line && errors.Column() == column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CompareDivisions(data, size);
  for (uint32_t withAppData : {0u, 1u}) {
    uint32_t code = 99;
    HTVXDOC doc = CreateDocByBin(data, size, withAppData, &code);
    Check((doc != nullptr) == (code == RC_OK));
    if (doc) {
      WriteBack(doc);
      DeleteDoc(doc);
    }
  }
  return 0;
}
