// The parser of "<!DOCTYPE ...>" and its internal subset, following
// libxml2's: the same grammar checks in the same order, so that the first
// error is the one libxml2 reports (with its number and text), and the same
// declarations kept, dropped or hidden. The parse stops at the first error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/dtd_input.h"

namespace tvx::engine::native {

class SubsetParser {
 public:
  SubsetParser(std::string_view text, size_t start, bool standalone, DocumentType& dtd, DtdError& error)
      : in_(text, start), dtd_(dtd), error_(error), inputSize_(text.size()) {
    dtd_.standalone = standalone;
  }

  // The DOCTYPE from its '<'; false with the error.
  bool ParseDocumentType(size_t& end);

  // ---- shared by the declaration parsers (dtd_*.cpp) ----
  bool Failed() const noexcept { return error_.code != 0; }
  // Records the error (the first one holds) at the parser's position;
  // returns false.
  bool Fail(int code, std::string message);
  // libxml2's SKIP_BLANKS inside the DTD: also pops the end of an entity's
  // text and, inside one, reads parameter entity references. The number of
  // blanks (and entity boundaries) skipped.
  size_t SkipBlanks();
  // A Name at the read position; empty (nothing read) when none. Fails for
  // one past libxml2's length limit.
  std::string ParseName();
  std::string ParseNmtoken();
  // A quoted attribute value (a default), normalized as libxml2 does with
  // the entities declared so far; false (failed) when malformed.
  bool ParseAttributeValue(std::string& value);
  // The character at the read position (see DtdInput::CurChar); fails for
  // bytes that are no UTF-8 and for characters beyond ASCII that XML does
  // not allow, as libxml2's reader does.
  int32_t ReadChar(size_t& length);
  // The content of a declaration is added to the document type: kept for
  // writing when it was read from the document's own text.
  void Keep(std::string written, const Entity* entity = nullptr);
  // A construct that began in the input `id` ends in the current one; else
  // fails with libxml2's "<what> doesn't start and stop in the same entity".
  bool SameEntity(uint32_t id, std::string_view what);
  bool Unprocessed() const noexcept { return dtd_.afterUnreadReference && !dtd_.standalone; }

  // The children of the document type as they are met; entity declarations
  // are written when the parse ends (a later declaration of the same name
  // may give the first its literal).
  struct Child {
    std::string text;
    const Entity* entity = nullptr;
  };
  std::vector<Child> children_;
  DtdInput in_;
  DocumentType& dtd_;
  DtdError& error_;
  size_t inputSize_;
  uint64_t references_ = 0;  // parameter and general references read in the DTD
  bool inEntityDeclaration_ = false;

  void ParseInternalSubset();
  void ParseMarkupDeclaration();
  void ParseParameterReference();
  void ParseEntityDeclaration();
  void ParseNotationDeclaration();
  void ParseElementDeclaration();
  void ParseAttributeListDeclaration();
  void ParseComment();
  void ParseProcessingInstruction();
  // SYSTEM "..." or PUBLIC "..." "..."; `strict`: the system literal is
  // required after a public one (not for notations).
  void ParseExternalId(bool strict, bool& hasPublic, std::string& publicId, bool& hasSystem,
                       std::string& systemId);
  // A system or public literal; ok false (after an error) when malformed.
  std::string ParseLiteral(bool publicId, bool& ok);
  // An entity value: its replacement text and the literal as written.
  bool ParseEntityValue(std::string& value, std::string& literal);
  // Replaces character and parameter entity references in an entity value.
  bool DecodeEntityValue(std::string_view literal, std::string& value, int depth);
  bool Amplified(size_t size) const noexcept;
  void DeclareEntity(std::unique_ptr<Entity> entity);
};

// The character of a reference "&#...;" at `pos` of `s`, as libxml2's
// xmlParseCharRef and xmlParseStringCharRef read it (`function`, named in
// their messages): 0 (with `error`) when it is not valid. `pos` is left
// after the reference, or where the reading stopped at a fault.
int32_t ParseCharReference(std::string_view s, size_t& pos, std::string_view function, DtdError& error);

// Writes `s` between quotes as libxml2's xmlBufferWriteQuotedString does.
void AppendQuoted(std::string& out, std::string_view s);
// libxml2 expands a parameter entity's text once, with its general entity
// references, before it first reads it: what that meets (an undeclared or
// unparsed entity, a bad reference) is an error there.
bool CheckParameterEntityText(const DocumentType& dtd, const Entity& entity, size_t inputSize, DtdError& error);

// The character a predefined entity (lt gt amp apos quot) stands for; 0 for
// other names.
char PredefinedEntityCharacter(std::string_view name) noexcept;
// An entity declaration as libxml2 writes it.
std::string WrittenEntityDeclaration(const Entity& entity);

}  // namespace tvx::engine::native
