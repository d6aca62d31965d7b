// The file side of Document::Load and Save, shared by both engines.
#pragma once

#include <string>

#include "libtarvex/engine/engine.h"

namespace tvx::engine {

// The reason of a load past the engine's size limit.
inline constexpr char16_t kTooLargeReason[] = u"The document is too large.";

// Reads the whole file for a load: 0 with `bytes`; EFBIG for a file past
// the size limit; another errno value with `reason` ("The file cannot be
// read: ..."). Throws std::bad_alloc.
int ReadDocumentFile(const char16_t* path, std::string& bytes, std::u16string& reason);

// Writes a serialization to `path`, replacing the file atomically: kOk,
// kFileExists (noOverwrite and a file there), or FileErrorStatus(errno).
Status WriteDocumentFile(const char16_t* path, const SerializedText& text,
                         bool noOverwrite) noexcept;

}  // namespace tvx::engine
