// An image holds its XML text as UTF-8: its reader decodes the text so
// whatever the declaration says, while the library writes a document in the
// encoding its declaration names. A document declared in another encoding
// is made again from its UTF-8 text with the declaration naming utf-8, so
// that its image reads back as the same document.
#pragma once

#include <optional>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// The document again, declared utf-8, when its XML declaration names another
// encoding; none when it names UTF-8 or none. Fails with kExitFailed when the
// library cannot read or make it.
std::optional<zyrkaltarvex::Document> Utf8Copy(const zyrkaltarvex::Document& doc);

}  // namespace tarvex_tool
