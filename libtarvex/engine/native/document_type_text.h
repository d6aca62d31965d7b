// The document type declaration as the serializer takes it: its bytes from
// WriteDocumentType and the parts of it that must be written as they are.
#pragma once

#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/serialize.h"

namespace tvx::engine::native {

// Fills `text` from `dtd`; the literals point into `dtd` and `text.utf8`.
// Throws std::bad_alloc.
void DescribeDocumentType(const DocumentType& dtd, DocumentTypeText& text);

}  // namespace tvx::engine::native
