// The checks of edits on text that both engines share: text that callers
// hand to an edit, converted to UTF-8 by text::ToUtf8 (engine_text.h), must
// hold only what an XML document may. The engines check names themselves
// (each with its own NCName and QName checks).
#pragma once

#include <string_view>

namespace tvx::engine::text {

// True when every character is an XML 1.0 Char (the text is UTF-8, as
// ToUtf8 makes it: unpaired surrogates keep their own three bytes, which
// are refused here).
bool IsXmlChars(std::string_view utf8) noexcept;

// The character data of a node that PutText gives a new value.
enum class Content { kText, kComment, kProcessingInstruction };
// Its characters, and for a comment no "--" and no '-' at the end, for a
// processing instruction no "?>".
bool IsAcceptableContent(Content kind, std::string_view utf8) noexcept;

// A target that only the XML declaration may have: "xml" in any case.
bool IsReservedTarget(std::string_view target) noexcept;
// Whether a new processing instruction may have `target` (already known to
// be an NCName) and `data`: data as IsAcceptableContent takes it, and a
// reserved target only as "xml" with the declaration's data.
bool IsAcceptableNewProcessingInstruction(std::string_view target, std::string_view data) noexcept;

// Whether a new element named `qname` (already known to be a QName) with
// prefix `prefix` may be in the namespace `uri` ("" none): a prefix needs
// a namespace, and the reserved prefixes and URIs keep their fixed
// bindings. (The URI's own form is the engine's check.)
bool IsAcceptableNewElementNamespace(std::string_view qname, std::string_view prefix,
                                     std::string_view uri) noexcept;

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

}  // namespace tvx::engine::text
