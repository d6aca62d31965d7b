// The serializer: a document's bytes exactly as the libxml2 engine writes
// them. Each top-level node is followed by CR LF (LF with the lineFeed
// option), an element without children is written "<a/>", namespace
// declarations come before the attributes, text escapes & < > and CR,
// attribute values & < > " TAB LF CR. The encoding is the one the "xml"
// processing instruction names (UTF-8 when none): a character it lacks is
// written as a decimal character reference in text and attribute values, and
// anywhere else it fails the call with kUnencodable and a reason. An
// unprefixed element in no namespace inside a non-empty default namespace
// gets xmlns="" (so that a read gives the same tree back).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

// The document type declaration as written in UTF-8 (WriteDocumentType), for
// the serializer to put among the top-level nodes.
struct DocumentTypeText {
  std::string utf8;  // from "<!DOCTYPE" to its final ">", no line end after it
  // The parts that no character reference may stand for, in the order the
  // declaration holds them: names, public and system identifiers,
  // comments, processing instructions.
  struct Literal {
    std::string_view text;
    const char* where;  // "the document type declaration", "a comment", "a processing instruction"
  };
  std::vector<Literal> literals;
};

struct SerializeSource {
  const TNode* document = nullptr;  // the document node
  const DocumentTypeText* documentType = nullptr;  // null when the document has none
  // The top-level node the document type stood before (written before it,
  // never before the XML declaration); null: before the root element, or
  // at the end when there is none.
  const TNode* documentTypeBefore = nullptr;
  // Non-ASCII characters of attribute values as "&#xE9;": libxml2 does so in
  // a document that recorded no encoding (made empty, or loaded from bytes
  // whose declaration names none; DecodedInput::declaresEncoding).
  bool hexAttributeCharacters = false;
  // The document type is one of XHTML 1.0: libxml2's XHTML rules apply
  // (xhtml_rules.h).
  bool xhtml = false;
  // About how many bytes the output takes (the loaded text's size, say):
  // reserved at once; 0 when not known.
  size_t sizeHint = 0;
};

// Writes the document into `bytes` (replaced). kUnencodable with `failure`
// telling which character and where ("The character U+20AC in a CDATA
// section cannot be written in the encoding ISO-8859-1."), kFail for an
// encoding without a converter, kOutOfMemory.
Status SerializeDocument(const SerializeSource& source, const SaveOptions& options,
                         std::string& bytes, std::string& failure) noexcept;

// The markup of one node in UTF-8 as the document's serialization holds it
// (SerializeNode): an attribute or namespace declaration as name="value",
// the document node as each child followed by LF.
// `source` tells the document's choices (its document node and type are
// not used).
Status WriteNodeMarkup(const TNode& node, const SerializeSource& source, std::string& utf8) noexcept;

}  // namespace tvx::engine::native
