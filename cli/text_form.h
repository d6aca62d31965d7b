// How a plain XML file's bytes are written, so that writing the file back
// keeps it: UTF-16 with its byte order and byte-order mark, or a byte
// encoding (UTF-8 or the one the declaration names, which the library's
// serialization writes itself; UTF-8 keeps its byte-order mark), and its
// line ends.
#pragma once

#include <optional>
#include <string>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

struct TextForm {
  enum Units { kBytes, kUtf16Le, kUtf16Be } units = kBytes;
  bool byteOrderMark = false;  // UTF-16 that starts with FF FE or FE FF, UTF-8 with EF BB BF
  bool crlf = false;           // no bare LF: the line ends are CR LF (or there are none)
};

TextForm FormOf(const zyrkaltarvex::Bytes& raw);

// The library's serialization `text` (UTF-8, a byte encoding, or UTF-16 when
// the declaration names it) in the units of `form`; with `lineEnds` its LF
// line ends become CR LF when the form has them. UTF-16 that is neither the
// form's nor valid UTF-8 fails with kExitFailed.
zyrkaltarvex::Bytes InForm(zyrkaltarvex::Bytes text, const TextForm& form, bool lineEnds);

// UTF-16 text (by its byte-order mark or its first character "<") in UTF-8;
// none for other bytes.
std::optional<std::string> Utf16AsUtf8(const zyrkaltarvex::Bytes& text);

}  // namespace tarvex_tool
