// Whether a document can be written in an encoding other than UTF-8, as the
// libxml2 engine decides it: text and attribute values may hold character
// references where the encoding lacks a character; names, CDATA sections,
// comments, processing instructions, entity references and the literals of
// the document type declaration cannot. With a strict converter (ICU's)
// text and attribute values cannot either.
#pragma once

#include <string>
#include <string_view>

#include "libtarvex/engine/native/converter.h"
#include "libtarvex/engine/native/serialize.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

class EncodingCheck {
 public:
  EncodingCheck(Converter& converter, std::string_view encoding);

  // Empty when everything that must be written as it is fits; else why not:
  // "The character U+20AC in a CDATA section cannot be written in the
  // encoding ISO-8859-1." Throws std::bad_alloc.
  std::string FirstUnwritable(const TNode& document, const DocumentTypeText* documentType);

 private:
  bool Writable(std::string_view text);
  std::string Reason(std::string_view text, const char* where);
  std::string Check(const TNode& node);

  Converter& converter_;
  std::string encoding_;
  bool strict_;             // character references cannot be relied on
  bool asciiFits_ = false;  // every printable ASCII character round-trips
};

}  // namespace tvx::engine::native
