// DocImpl's serialization and saves.
#include <string>

#include "libtarvex/engine/document_file.h"
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/output_buffer.h"
#include "libtarvex/engine/native/serialize_document.h"

namespace tvx::engine::native {
namespace {

// Only a top-level element counts: a document of comments and processing instructions alone has no
// root.
bool HasRootElement(const TNode* document) noexcept {
  for (const TNode* c = document->first(); c != nullptr; c = c->next()) {
    if (IsElement(c)) return true;
  }
  return false;
}

}  // namespace

Status DocImpl::Serialize(SerializedText& text) noexcept {
  return SerializeWith(SaveOptions{}, text);
}

Status DocImpl::SerializeWith(const SaveOptions& options, SerializedText& text) noexcept {
  // Emptied first, so that a failing call does not leave an earlier result with the caller.
  text = SerializedText{};
  try {
    std::string bytes = TakeOutputBuffer();
    const Status s = SerializeDocument(current_->store(), options, bytes, serializeFailure_);
    if (Failed(s)) return s;
    // Reached on success only; on a failure status the string taken above is simply destroyed.
    text = KeepOutputBuffer(std::move(bytes));
    return kOk;
  } catch (...) {
    text = SerializedText{};
    return kOutOfMemory;
  }
}

Status DocImpl::Save(const char16_t* path, bool noOverwrite) noexcept {
  return SaveWith(SaveOptions{}, path, noOverwrite);
}

Status DocImpl::SaveWith(const SaveOptions& options, const char16_t* path,
                         bool noOverwrite) noexcept {
  if (path == nullptr) return kInvalidArg;
  // A save needs a root element, while SerializeWith makes no such check.
  if (!HasRootElement(current_->DocumentNode())) return kFail;
  SerializedText text;
  // The whole text is made in memory before the path is used, so a document that cannot be
  // serialized never reaches WriteDocumentFile.
  const Status s = SerializeWith(options, text);
  if (Failed(s)) return s;
  return WriteDocumentFile(path, text, noOverwrite);
}

}  // namespace tvx::engine::native
