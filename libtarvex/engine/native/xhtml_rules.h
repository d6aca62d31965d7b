// What libxml2 writes differently in a document whose document type is
// XHTML 1.0 (by its public or system identifier): the empty elements of
// XHTML as "<br />", every other element without content as "<p></p>", a
// Content-Type meta element at the start of the top-level html's head when
// it has none, xmlns on an html element in no namespace, boolean
// attributes without a value valued with their name, id beside name and
// lang beside xml:lang (and the reverse) where one is missing.
#pragma once

#include <string_view>

#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

inline constexpr char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";

bool IsXhtmlDocumentType(std::string_view publicId, std::string_view systemId) noexcept;
// An element without children that XHTML declares EMPTY.
bool IsXhtmlEmpty(const TNode& element) noexcept;
// A head element, child of a top-level html, without a meta element whose
// http-equiv is Content-Type.
bool NeedsContentTypeMeta(const TNode& element) noexcept;
// An attribute of HTML whose presence is its value ("checked").
bool IsHtmlBooleanAttribute(std::string_view name) noexcept;
// An element whose name attribute libxml2 repeats as id.
bool TakesIdFromName(std::string_view element) noexcept;

}  // namespace tvx::engine::native
