// "<!DOCTYPE" name, external ID and the internal subset loop: markup
// declarations, comments, processing instructions and parameter entity
// references between them, as libxml2 reads them.
#include <algorithm>
#include <memory>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

// libxml2's XML_MAX_NAME_LENGTH: names and literals past it are refused.
constexpr size_t kMaxNameLength = 50000;

bool IsPublicIdChar(unsigned char c) { return (kAsciiClass[c] & kCharPubid) != 0; }

}  // namespace

// Returns false in every case, so that a bool method can report and leave in one statement. The
// first error holds: later calls change nothing, which lets a caller report a general error after
// a helper has already recorded a precise one.
bool SubsetParser::Fail(int code, std::string message) {
  if (error_.code != 0) return false;
  error_.code = code;
  error_.message = std::move(message);
  error_.offset = in_.MainOffset();
  // libxml2 places an error in an entity's text at the input below it:
  // the document for one referred to from there, else the referring
  // entity's text, counted from its start.
  if (in_.Depth() > 2) {
    const std::string_view below = in_.Below();
    const size_t lineStart = below.rfind('\n') + 1;  // 0 when none
    error_.line = 1 + static_cast<int32_t>(std::count(below.begin(), below.end(), '\n'));
    error_.column = 1;
    for (size_t i = lineStart; i < below.size(); ++i) {
      if ((static_cast<unsigned char>(below[i]) & 0xC0) != 0x80) ++error_.column;
    }
  }
  return false;
}

// Returns the number of steps, not of bytes: a blank, a reference read and the end of an entity's
// text each count as one. The edge of an entity's text therefore satisfies a caller that requires
// space.
size_t SubsetParser::SkipBlanks() {
  size_t skipped = 0;
  const bool expand = !in_.InMainText();
  while (!Failed()) {
    const unsigned char c = in_.Cur();
    if (IsBlank(c)) {
      in_.Skip(1);
    } else if (c == '%') {
      // A '%' before a blank or the end is the mark of a parameter entity declaration, not a
      // reference, and is left for the caller.
      if (!expand || IsBlank(in_.Peek(1)) || in_.Peek(1) == 0) break;
      ParseParameterReference();
    } else if (c == 0) {
      // In the document's own text 0 ends the skipping; in an entity's text it means that the text
      // is used up, and reading goes on after the reference.
      if (in_.InMainText()) break;
      in_.Pop();
    } else {
      break;
    }
    ++skipped;
  }
  return skipped;
}

// Gives an empty string both when no name starts here, with nothing read, and on failure; callers
// check Failed() first and then report the missing name in their own words.
std::string SubsetParser::ParseName() {
  std::string name;
  size_t length = 0;
  const size_t from = in_.Position();
  int32_t c = ReadChar(length);
  if (c <= 0 || c == 0xA || !IsNameStartChar(c)) return name;
  do {
    in_.Skip(length);
    c = ReadChar(length);
  } while (c > 0 && c != 0xA && IsNameChar(c));
  if (Failed()) return {};
  // `from` is a position in the current input and stays valid because the loop neither pushes nor
  // pops one.
  name.assign(in_.Since(from));
  if (name.size() > kMaxNameLength) {
    Fail(kErrNameTooLong, "Name too long: Name");
    name.clear();
  }
  return name;
}

// Unlike ParseName, it accepts any name character in first place; without one it returns an empty
// token and no error.
std::string SubsetParser::ParseNmtoken() {
  std::string token;
  size_t length = 0;
  const size_t from = in_.Position();
  int32_t c = ReadChar(length);
  while (c > 0 && c != 0xA && IsNameChar(c)) {
    in_.Skip(length);
    c = ReadChar(length);
  }
  if (Failed()) return {};
  token.assign(in_.Since(from));
  if (token.size() > kMaxNameLength) {
    Fail(kErrNameTooLong, "Name too long: NmToken");
    token.clear();
  }
  return token;
}

bool SubsetParser::SameEntity(uint32_t id, std::string_view what) {
  // Each Push gives a new number, so even two readings of the same entity count as different
  // inputs.
  if (id == in_.Id()) return true;
  return Fail(kErrEntityBoundary, std::string(what) + " doesn't start and stop in the same entity");
}

void SubsetParser::Keep(std::string written, const Entity* entity) {
  // Declarations that come from an entity's text are left out, because the reference that brought
  // them in is kept instead.
  if (in_.InMainText()) children_.push_back({std::move(written), entity});
}

bool SubsetParser::ParseDocumentType(size_t& end) {
  if (!in_.LookingAt("<!DOCTYPE")) return Fail(kErrInternal, "internal error: '<!DOCTYPE' expected");
  in_.Skip(9);
  while (IsBlank(in_.Cur())) in_.Skip(1);
  dtd_.name = ParseName();
  if (Failed()) return false;
  if (dtd_.name.empty()) return Fail(kErrNameRequired, "xmlParseDocTypeDecl : no DOCTYPE name !");
  while (IsBlank(in_.Cur())) in_.Skip(1);
  // An external identifier is optional here: without SYSTEM or PUBLIC both flags stay false and no
  // error is set.
  ParseExternalId(true, dtd_.hasPublicId, dtd_.publicId, dtd_.hasSystemId, dtd_.systemId);
  if (Failed()) return false;
  while (IsBlank(in_.Cur())) in_.Skip(1);
  if (in_.Cur() == '[') ParseInternalSubset();
  if (Failed()) return false;
  if (in_.Cur() != '>') return Fail(kErrDoctypeNotFinished, "DOCTYPE improperly terminated");
  in_.Skip(1);
  end = in_.Position();
  // Entity declarations are written only now, because a later duplicate may still have given its
  // literal to the first declaration.
  for (Child& child : children_) {
    dtd_.children.push_back(child.entity != nullptr ? WrittenEntityDeclaration(*child.entity) : std::move(child.text));
  }
  return true;
}

void SubsetParser::ParseInternalSubset() {
  in_.Skip(1);  // '['
  // A ']' ends the subset only in the document's own text. At the end of the document nothing
  // moves any more, so the check for progress ends the loop with an error.
  while ((in_.Cur() != ']' || !in_.InMainText()) && !Failed()) {
    // Progress is told by the place in the text read (libxml2 compares
    // pointers: the same parameter entity read twice in a row, with only
    // blanks between, ends where it ended before and counts as none).
    const char* position = in_.Rest().data();
    // SkipBlanks also leaves entity texts that are used up. In the document's own text it does not
    // enter references, which is why ParseParameterReference is called separately below.
    SkipBlanks();
    ParseMarkupDeclaration();
    ParseParameterReference();
    if (Failed()) return;
    if (in_.Rest().data() == position) {
      Fail(kErrInternal, "internal error: xmlParseInternalSubset: error detected in Markup declaration");
      return;
    }
  }
  if (in_.Cur() == ']') {
    in_.Skip(1);
    while (IsBlank(in_.Cur())) in_.Skip(1);
  }
}

// Looks at just enough bytes to choose a parser. The entity and notation parsers compare the whole
// keyword themselves and return without moving if it differs.
void SubsetParser::ParseMarkupDeclaration() {
  if (Failed() || in_.Cur() != '<') return;
  if (in_.Peek(1) == '?') {
    ParseProcessingInstruction();
    return;
  }
  if (in_.Peek(1) != '!') return;
  switch (in_.Peek(2)) {
    case 'E':
      if (in_.Peek(3) == 'L') ParseElementDeclaration();
      else if (in_.Peek(3) == 'N') ParseEntityDeclaration();
      break;
    case 'A':
      ParseAttributeListDeclaration();
      break;
    case 'N':
      ParseNotationDeclaration();
      break;
    case '-':
      ParseComment();
      break;
    default:
      break;  // found by the subset loop as no progress
  }
}

// Called by the subset loop between declarations and by SkipBlanks inside them. The entity's text
// is not parsed here, only pushed, so the callers read it next as ordinary input.
void SubsetParser::ParseParameterReference() {
  if (Failed() || in_.Cur() != '%') return;
  in_.Skip(1);
  const std::string name = ParseName();
  if (Failed()) return;
  if (name.empty()) {
    Fail(kErrPERefNoName, "PEReference: no name");
    return;
  }
  if (in_.Cur() != ';') {
    Fail(kErrPERefSemicolonMissing, "PEReference: expecting ';'");
    return;
  }
  // Skipped before the push, so that the input below stands just after the reference: reading
  // resumes there after the pop.
  in_.Skip(1);
  ++references_;
  const Entity* entity = dtd_.FindParameter(name);
  // Only a reference to a declared entity is kept for writing back.
  if (!inEntityDeclaration_ && entity != nullptr) Keep("%" + name + ";");
  if (entity == nullptr) {
    // The same rule as in DecodeEntityValue: an undeclared name is passed over once declarations
    // may have been missed.
    if (dtd_.standalone || (!dtd_.HasExternalSubset() && !dtd_.hasParameterReferences)) {
      Fail(kErrUndeclaredEntity, "PEReference: %" + name + "; not found");
      return;
    }
  } else if (entity->kind != EntityKind::kInternal) {
    // Left unread: the declarations after it may depend on it (not so for
    // one inside a declaration, which stays as it is).
    if (!inEntityDeclaration_) dtd_.afterUnreadReference = true;
  } else {
    // The depth includes the document itself, so at most 40 entity texts can be open; an entity
    // that refers to itself is stopped here.
    if (in_.Depth() > 40) {
      Fail(kErrEntityLoop, "Detected an entity reference loop");
      return;
    }
    // An entity's text is checked once, at its first reference, however often it is read.
    if (entity->checked == 0) {
      entity->checked = 2;
      if (!CheckParameterEntityText(dtd_, *entity, inputSize_, error_)) {
        error_.offset = in_.MainOffset();
        return;
      }
    }
    // The input holds only a view of the value, so the value must not change while it is being
    // read. Declaring more entities meanwhile is no problem, as each is a separate allocation.
    in_.Push(entity, entity->value);
  }
  dtd_.hasParameterReferences = true;
}

// `strict` demands a system identifier after a public one. With neither keyword nothing is read
// and both flags are false; whether that is an error is for the caller to decide.
void SubsetParser::ParseExternalId(bool strict, bool& hasPublic, std::string& publicId, bool& hasSystem,
                                   std::string& systemId) {
  hasPublic = hasSystem = false;
  bool ok = false;
  if (in_.LookingAt("SYSTEM")) {
    in_.Skip(6);
    if (SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after 'SYSTEM'");
      return;
    }
    systemId = ParseLiteral(false, ok);
    if (!Failed() && !ok) Fail(kErrUriRequired, "SYSTEM or PUBLIC, the URI is missing");
    hasSystem = ok;
  } else if (in_.LookingAt("PUBLIC")) {
    in_.Skip(6);
    if (SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after 'PUBLIC'");
      return;
    }
    publicId = ParseLiteral(true, ok);
    if (Failed()) return;
    if (!ok) {
      Fail(kErrPubidRequired, "PUBLIC, the Public Identifier is missing");
      return;
    }
    hasPublic = true;
    if (strict) {
      if (SkipBlanks() == 0) {
        Fail(kErrSpaceRequired, "Space required after the Public Identifier");
        return;
      }
    } else {
      if (SkipBlanks() == 0) return;
      // Without a quote the public identifier stands alone; the blanks after it have been read
      // already.
      if (in_.Cur() != '\'' && in_.Cur() != '"') return;
    }
    systemId = ParseLiteral(false, ok);
    if (!Failed() && !ok) Fail(kErrUriRequired, "SYSTEM or PUBLIC, the URI is missing");
    hasSystem = ok;
  }
}

// `ok` becomes true only once the closing quote has been read; until then the returned text may be
// incomplete.
std::string SubsetParser::ParseLiteral(bool publicId, bool& ok) {
  ok = false;
  std::string literal;
  const unsigned char stop = in_.Cur();
  if (stop != '"' && stop != '\'') {
    Fail(kErrLiteralNotStarted, "SystemLiteral \" or ' expected");
    return literal;
  }
  in_.Skip(1);
  // A public literal is read byte by byte (PubidChar is ASCII), a system
  // literal by characters.
  size_t length = 1;
  int32_t c = publicId ? in_.Cur() : ReadChar(length);
  // The quote is tested first because an apostrophe is itself a public identifier character. For a
  // public literal `length` stays 1, as ReadChar is not called.
  while (c != stop && (publicId ? IsPublicIdChar(static_cast<unsigned char>(c)) : IsCharacter(c))) {
    AppendUtf8(literal, c);
    in_.Skip(length);
    c = publicId ? in_.Cur() : ReadChar(length);
    if (literal.size() > kMaxNameLength) {
      Fail(kErrNameTooLong, publicId ? "Name too long: Public ID" : "Name too long: SystemLiteral");
      return literal;
    }
  }
  if (Failed()) return literal;
  if (c != stop) {
    Fail(kErrLiteralNotFinished, "Unfinished System or Public ID \" or ' expected");
    return literal;
  }
  in_.Skip(1);
  ok = true;
  return literal;
}

bool ParseDocumentType(std::string_view text, size_t start, bool standalone, DocumentType& dtd,
                       size_t& end, DtdError& error) {
  // Cleared first because Fail ignores new errors while a code is set. `start` must be the
  // position of the "<!DOCTYPE" itself.
  error = DtdError{};
  SubsetParser parser(text, start, standalone, dtd, error);
  return parser.ParseDocumentType(end);
}

}  // namespace tvx::engine::native
