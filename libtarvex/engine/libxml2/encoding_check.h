// Whether a document can be written in an encoding. Text and attribute
// values may stand as character references where the encoding lacks a
// character; names, CDATA sections, comments, processing instructions and
// the literals of the document type declaration cannot (a reference there
// is either malformed or six other characters). With a converter of ICU
// (an encoding name only ICU knows) text and attribute values are held to
// the same rule: libxml2 loses characters around the one it replaces there.
#pragma once

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <string>

namespace tvx::engine::detail {

class EncodingCheck {
 public:
  // `encoding` is a name libxml2 has a converter for (not UTF-8).
  explicit EncodingCheck(const std::string& encoding) noexcept;
  ~EncodingCheck();
  EncodingCheck(const EncodingCheck&) = delete;
  EncodingCheck& operator=(const EncodingCheck&) = delete;

  // Empty when everything of `doc` (with `documentType`, which may be out of
  // its child list) that must be written as it is fits the encoding; else
  // why not: "The character U+20AC in a CDATA section cannot be written in
  // the encoding ISO-8859-1." Throws std::bad_alloc.
  std::string FirstUnwritable(xmlDoc* doc, xmlNode* documentType);

 private:
  bool Writable(const xmlChar* text);
  bool RoundTrips(const xmlChar* text, int length);
  std::string Reason(const xmlChar* text, const char* where);
  std::string Check(xmlNode* node);

  std::string encoding_;
  xmlCharEncodingHandler* handler_ = nullptr;
  bool asciiFits_ = false;  // every printable ASCII character round-trips
  bool strict_ = false;     // character references cannot be relied on
};

}  // namespace tvx::engine::detail
