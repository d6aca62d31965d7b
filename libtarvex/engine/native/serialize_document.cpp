// Serialize and Save of a native document: its tree with its document type.
#include "libtarvex/engine/native/serialize_document.h"

#include "libtarvex/engine/engine_text.h"
#include "libtarvex/engine/native/document_type_text.h"
#include "libtarvex/engine/native/serialize.h"
#include "libtarvex/engine/native/xhtml_rules.h"

namespace tvx::engine::native {

Status SerializeDocument(const Tree& tree, const SaveOptions& options, std::string& bytes,
                         std::u16string& failure) noexcept {
  try {
    SerializeSource source;
    source.document = tree.DocumentNode();
    // Without a recorded encoding, attribute values use hexadecimal references for non-ASCII
    // characters.
    source.hexAttributeCharacters = !tree.EncodingRecorded();
    source.sizeHint = tree.InputSize();
    // Must live as long as `source`, which only points to it.
    DocumentTypeText documentType;
    // The cast gives null for a tree without a part or with one of another type; the document is
    // then written without a document type and without the XHTML rules.
    if (const auto* dtd = dynamic_cast<const DocumentType*>(tree.Part())) {
      DescribeDocumentType(*dtd, documentType);
      source.documentType = &documentType;
      source.documentTypeBefore = dtd->before;
      source.xhtml = IsXhtmlDocumentType(dtd->publicId, dtd->systemId);
    }
    std::string why;
    const Status s = SerializeDocument(source, options, bytes, why);
    if (s == kUnencodable) failure = text::ToU16(why);
    return s;
  } catch (...) {
    // Also reached when converting the reason fails after serialization, so `bytes` is emptied
    // here too.
    bytes.clear();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
