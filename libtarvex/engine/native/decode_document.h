// The input decoder's entry point for the loads of bytes in any encoding.
#pragma once

#include <cstddef>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/decode.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

// The bytes of a file (byte-order mark, declared encoding) as UTF-8 in
// input.text() (a slice of `bytes` when they are UTF-8, else a conversion
// `input` holds); the tree records whether the declaration names an
// encoding. kOk; kFalse with
// `error` (kEncoding: bytes invalid in the encoding, no converter);
// kOutOfMemory. `input` maps the parse's offsets back to offsets in `bytes`
// (DecodedInput::InputOffset) while `bytes` lives, and holds the fault to
// report should the parse succeed (RefusalAfterParse).
Status DecodeDocument(Tree& tree, const char* bytes, size_t byteCount, DecodedInput& input,
                      ParseError& error) noexcept;

// The fault of `input` to report when its parse succeeds (bytes its
// encoding lacks past the declaration, a declared encoding that
// contradicts the byte-order mark): kOk with `error` set; kFalse when there
// is none; kOutOfMemory.
Status RefusalAfterParse(const DecodedInput& input, ParseError& error) noexcept;

// The fault of `input` to report instead of a parse's fault at
// `parseOffset` in its text (DecodedInput::ConversionFault): kOk with
// `error` set; kFalse when the parse's fault stands; kOutOfMemory.
Status ConversionFaultFirst(const DecodedInput& input, uint64_t parseOffset, ParseError& error) noexcept;

// Takes the XML declaration out of the parsed `tree` when `input` does not
// keep it (DecodedInput::keepsDeclaration).
void DropDeclarationNotKept(const DecodedInput& input, Tree& tree) noexcept;

}  // namespace tvx::engine::native
