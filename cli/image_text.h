// Documents as UTF-8 text. An image holds its XML text as UTF-8: its reader
// decodes the text so whatever the declaration says, while the library
// writes a document in the encoding its declaration names. A document
// declared in another encoding is made again from its UTF-8 text with the
// declaration naming utf-8, so that its image reads back as the same
// document; xpath prints the document node in UTF-8 the same way, as xmllint
// does.
#pragma once

#include <optional>
#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// The document's XML text in UTF-8 with LF line ends, its declaration naming
// `utf8Name` where it names another encoding. None when it declares a byte
// encoding other than UTF-8 and has a document type declaration: the text
// is then made from the UTF-8 serialization of the document node, which
// leaves that declaration out.
std::optional<std::string> Utf8Text(const zyrkaltarvex::Document& doc, const char* utf8Name);

// The document again, declared utf-8, when its XML declaration names another
// encoding; none when it names UTF-8 or none. Fails with kExitBadInput when
// Utf8Text gives none, kExitFailed when the library cannot read or make it.
std::optional<zyrkaltarvex::Document> Utf8Copy(const zyrkaltarvex::Document& doc);

}  // namespace tarvex_tool
