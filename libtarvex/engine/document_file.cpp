/*
 * Wraps the platform's whole-file read and atomic write for documents, turning error numbers into
 * a readable reason on load and an engine status on save.
 */
#include "libtarvex/engine/document_file.h"

#include <cerrno>
#include <cstring>

#include "libtarvex/engine/engine_text.h"
#include "platform/files.h"

namespace tvx::engine {

int ReadDocumentFile(const char16_t* path, std::string& bytes, std::u16string& reason) {
  const int error = platform::ReadWholeFile(path, bytes);
  // EFBIG leaves reason untouched, so the caller must recognise it by the return value.
  if (error != 0 && error != EFBIG) {
    std::string text = "The file cannot be read: ";
    text += std::strerror(error);
    text += '.';
    reason = text::ToU16(text);
  }
  return error;
}

Status WriteDocumentFile(const char16_t* path, const SerializedText& text,
                         bool noOverwrite) noexcept {
  const int error = platform::WriteFileAtomic(path, text.data, text.size, noOverwrite);
  if (error == 0) return kOk;
  return error == EEXIST ? kFileExists : FileErrorStatus(error);
}

}  // namespace tvx::engine
