// The native engine's parser: UTF-8 text to a Tree in one pass, refusing
// what is not well formed or not namespace-well-formed with the libxml2
// engine's error number, message, line and column (parse_errors.h).
//
// The parse reads the caller's text in place and never writes it (positions
// are counted in it as it was); it reads nothing outside it, and needs no
// terminator after it. Every string a node keeps (text, attribute values,
// comments, processing-instruction data, CDATA) is copied into the tree's
// string store as it is made, changed where it differs from its text (a
// line end, a reference, attribute white space): the text need not outlive
// the parse.
//
// The document type is the document-type parser's (dtd.h). The parser calls
//   bool ParseDocumentType(ParseContext& ctx, DocumentType*& type);
// with ctx.cur at "<!DOCTYPE": on success ctx.cur stands just past the
// declaration's '>' and `type` is the declaration kept in ctx.tree's store
// (ctx.tree null: nothing kept, the SAX pass only checks); on a fault it
// calls ctx.Fail... with libxml2's number and text and returns false. For a
// reference "&name;" in content or in an attribute value the parser calls
//   const GeneralEntity* FindGeneralEntity(const DocumentType*, std::string_view name);
// (null when not declared, or no document type), and reads of the entity
// its kind (internal, external parsed, unparsed) and, for an internal one,
// its replacement text; it parses and expands that text itself, within the
// expansion bounds of libxml2 (error 89 for loops and amplification). For
// an attribute of a declared non-CDATA type the value is normalized further,
// and defaulted namespace declarations are applied, from what dtd.h answers
// for an element name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libtarvex/engine/native/parse_context.h"
#include "libtarvex/engine/native/tree.h"

namespace tvx::engine::native {

struct ParseOptions {
  // Keep text nodes that hold only white space (by default dropped outside
  // xml:space="preserve", as the libxml2 engine drops them).
  bool keepBlanks = false;
};

// What a successful parse tells beyond the tree.
struct ParseOutcome {
  // Line and column just past the root element's end tag (the position a
  // SAX locator gives there), for Document::RootEndPosition.
  TextPosition rootEnd{0, 0};
  bool hasDeclaration = false;  // an XML declaration (kept as the "xml" PI child)
};

// Parses the UTF-8 text of ctx (without a byte-order mark) into `tree`, whose document node receives the top-level
// nodes. False on a fault, which ctx.Failure()
// describes; the tree then holds a partial result for the caller to drop.
bool ParseDocument(ParseContext& ctx, Tree& tree, TNode* document,
                   const ParseOptions& options, ParseOutcome& outcome) noexcept;

}  // namespace tvx::engine::native
