// The serializer's entry point for Serialize and Save.
#pragma once

#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

// The bytes of the document of `tree` as Document::SerializeWith gives them.
// kUnencodable with `failure` telling why; kFail for an encoding without a
// converter; kOutOfMemory.
Status SerializeDocument(const Tree& tree, const SaveOptions& options, std::string& bytes,
                         std::u16string& failure) noexcept;

}  // namespace tvx::engine::native
