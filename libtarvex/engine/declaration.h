// The XML declaration, kept in the tree as a processing instruction named
// "xml" whose data is the declaration's text after "<?xml ".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvx::engine::detail {

// Checks the data against the declaration grammar: version="1.n", then an
// optional encoding="EncName" and standalone="yes|no" (either quote).
// `encoding` receives the encoding name (empty when none is given).
bool ParseDeclarationData(std::string_view data, std::string* encoding);

enum class ByteOrderMark { kNone, kUtf8, kUtf16 };

// Finds a declaration at the start of a document in UTF-8 or UTF-16 (either
// byte order, with or without a byte-order mark). `data` receives the text
// between "<?xml" and "?>" without surrounding white space. False when the
// document does not start with a declaration.
bool ExtractDeclaration(const char* bytes, size_t size, std::string& data,
                        ByteOrderMark& bom);

// Encodings a document is not written in because no load reads it back: the
// four-byte ones (libxml2 writes them but detects none of them when reading)
// and UTF-7 (where the first "<" itself is written as "+ADw"). The name
// starts with one of theirs, in any case.
bool IsUnreadableEncoding(std::string_view name);

}  // namespace tvx::engine::detail
