// <!ENTITY> and <!NOTATION> declarations, entity values with their
// character and parameter entity references, and the entity table rules
// of libxml2 (the first declaration of a name holds; a predefined entity may
// only be redeclared as itself; after an unread external parameter entity a
// declaration is kept for writing back but not processed).
#include <cstdio>
#include <memory>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"
#include "libtarvex/engine/native/system_identifier.h"

namespace tvx::engine::native {
namespace {

// libxml2's XML_MAX_TEXT_LENGTH.
constexpr size_t kMaxTextLength = 10000000;


// Folds only the ASCII letters a to z, whatever the locale; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A redeclaration of a predefined entity that XML allows: the character
// itself (for > ' "), or a character reference to it.
bool IsValidPredefinedRedeclaration(const Entity& entity, char c) {
  // `value` has had its character references decoded once already, so a doubly escaped declaration
  // such as "&#38;#60;" arrives here as "&#60;". An external entity can never stand for a
  // predefined one.
  if (entity.kind != EntityKind::kInternal) return false;
  const std::string& v = entity.value;
  // A bare '<' or '&' is refused because it would be read as markup again when the entity is used;
  // those two need the reference form checked below.
  if (v.size() == 1 && v[0] == c) return c == '>' || c == '\'' || c == '"';
  if (v.size() < 2 || v[0] != '&' || v[1] != '#') return false;
  const auto code = static_cast<unsigned char>(c);
  char ref[4];
  // The hexadecimal form needs a lower case 'x', but its digits may be in either case. For '<'
  // (60, 0x3C) `ref` becomes "3C;", which matches both "&#x3C;" and "&#x3c;".
  if (v.size() > 2 && v[2] == 'x') {
    static constexpr char kHex[] = "0123456789ABCDEF";
    ref[0] = kHex[code / 16 % 16];
    ref[1] = kHex[code % 16];
    ref[2] = ';';
    return EqualsIgnoringCase(std::string_view(v).substr(3), std::string_view(ref, 3));
  }
  // The predefined characters have codes from 34 to 62, so two decimal digits are enough: 60 gives
  // "60;". The whole tail is compared, so a leading zero ("&#060;") or text after the ';' is
  // refused.
  ref[0] = static_cast<char>('0' + code / 10 % 10);
  ref[1] = static_cast<char>('0' + code % 10);
  ref[2] = ';';
  return std::string_view(v).substr(2) == std::string_view(ref, 3);
}

// A name at `pos` of `s` (libxml2's xmlParseStringName); empty when none.
std::string_view StringName(std::string_view s, size_t& pos) {
  // `pos` stays where it was when no name starts there; otherwise it ends on the first byte after
  // the name. The result is a view into `s`, valid only as long as that text is.
  const size_t from = pos;
  size_t length = 0;
  int32_t c = DecodeCharacter(s, pos, length);
  if (c <= 0 || !IsNameStartChar(c)) return {};
  do {
    pos += length;
    c = DecodeCharacter(s, pos, length);
  } while (c > 0 && IsNameChar(c));
  return s.substr(from, pos - from);
}

}  // namespace

// Returns the code point and moves `pos` past the ';', or returns 0, which no accepted reference
// yields. It sees only a string, so the caller has to fill in the error's offset.
int32_t ParseCharReference(std::string_view s, size_t& pos, std::string_view function, DtdError& error) {
  // Gives 0 past the end, so a reference without its ';' fails as a bad digit instead of reading
  // out of bounds.
  auto at = [&](size_t i) -> unsigned char { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  int32_t value = 0;
  size_t p = pos;
  auto fail = [&](int code, std::string message) {
    pos = p;  // where the reading stopped, as libxml2 places the error
    // An error recorded earlier is left as it is; the caller still gets 0.
    if (error.code == 0) {
      error.code = code;
      error.message = std::move(message);
    }
    return 0;
  };
  if (at(p) == '&' && at(p + 1) == '#' && at(p + 2) == 'x') {
    p += 3;
    for (unsigned char c = at(p); c != ';'; c = at(++p)) {
      if (c >= '0' && c <= '9') value = value * 16 + (c - '0');
      else if (c >= 'a' && c <= 'f') value = value * 16 + (c - 'a') + 10;
      else if (c >= 'A' && c <= 'F') value = value * 16 + (c - 'A') + 10;
      else return fail(kErrInvalidHexCharRef, "CharRef: invalid hexadecimal value");
      // Capping at each digit keeps a long number from overflowing int32_t: at most 0x110000 * 16
      // + 15 is ever computed. The remaining digits are still read, and the capped value is
      // refused after the ';'.
      if (value > 0x110000) value = 0x110000;
    }
    ++p;
  } else if (at(p) == '&' && at(p + 1) == '#') {
    p += 2;
    for (unsigned char c = at(p); c != ';'; c = at(++p)) {
      if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
      else return fail(kErrInvalidDecCharRef, "CharRef: invalid decimal value");
      if (value > 0x110000) value = 0x110000;
    }
    ++p;
  } else {
    return fail(kErrInvalidCharRef, "CharRef: invalid value");
  }
  pos = p;
  if (value >= 0x110000) return fail(kErrInvalidChar, std::string(function) + ": character reference out of bounds");
  // Also catches a reference without digits: "&#;" leaves the value at 0 and is reported as an
  // invalid character, not as an invalid decimal value.
  if (!IsCharacter(value)) {
    return fail(kErrInvalidChar, std::string(function) + ": invalid xmlChar value " + std::to_string(value));
  }
  return value;
}

// Reads without moving; the caller skips `length` bytes itself. 0 means either the end or a
// failure, so callers ask Failed() to tell the two apart.
int32_t SubsetParser::ReadChar(size_t& length) {
  const int32_t c = in_.CurChar(length);
  char text[96];
  // libxml2 takes bytes it cannot read as UTF-8 within four bytes of the
  // end of its input for a character cut short there: the end.
  if (c < 0 && in_.Rest().size() < 4) {
    length = 0;
    return 0;
  }
  if (c < 0) {
    // At least four bytes are left here, so all four printed are bytes of the text.
    unsigned char b[4] = {in_.Peek(0), in_.Peek(1), in_.Peek(2), in_.Peek(3)};
    std::snprintf(text, sizeof text, "Input is not proper UTF-8, indicate encoding !\nBytes: 0x%02X 0x%02X 0x%02X 0x%02X",
                  b[0], b[1], b[2], b[3]);
    Fail(kErrInvalidChar, text);
  } else if ((c >= 0x80 && !IsCharacter(c)) || (c == 0 && !in_.AtEnd())) {
    std::snprintf(text, sizeof text, "Char 0x%X out of allowed range", static_cast<unsigned>(c));
    Fail(kErrInvalidChar, text);
  }
  return Failed() ? 0 : c;
}

// Works in three passes: collect the literal up to its quote, check each '&' and '%' in it, then
// decode it into `value`. A false result without a recorded error means that the value was
// dropped, so callers must also ask Failed().
bool SubsetParser::ParseEntityValue(std::string& value, std::string& literal) {
  const unsigned char stop = in_.Cur();
  if (stop != '"' && stop != '\'') return Fail(kErrEntityNotStarted, "EntityValue: \" or ' expected");
  in_.Skip(1);
  size_t length = 0;
  int32_t c = ReadChar(length);
  // The closing quote must be in the same input as the opening one: ReadChar gives 0 at the end of
  // an entity's text and nothing here pops it. The other kind of quote is ordinary text.
  while (c > 0 && IsCharacter(c) && c != stop) {
    AppendUtf8(literal, c);
    in_.Skip(length);
    c = ReadChar(length);
    // The bound counts UTF-8 bytes, not characters.
    if (literal.size() > kMaxTextLength) return Fail(kErrEntityNotFinished, "entity value too long");
  }
  if (Failed()) return false;
  if (c != stop) return Fail(kErrEntityNotFinished, "EntityValue: \" or ' expected");
  in_.Skip(1);
  // '&' and '%' only as references.
  for (size_t i = 0; i < literal.size(); ++i) {
    const char c0 = literal[i];
    // "&#" is passed over here because ParseCharReference checks it while decoding. In "a&b;" the
    // '&' is followed by 'b', so a name and a ';' must follow.
    if (c0 != '%' && !(c0 == '&' && (i + 1 >= literal.size() || literal[i + 1] != '#'))) continue;
    ++i;
    // StringName moves `i` to the byte after the name, which has to be the ';'; the loop's own
    // step then goes past it.
    const bool named = !StringName(literal, i).empty();
    if (!named || i >= literal.size() || literal[i] != ';') {
      return Fail(kErrEntityCharError,
                  std::string("EntityValue: '") + c0 + "' forbidden except for entities references");
    }
    // Parameter entity references inside a declaration are allowed only when the declaration
    // itself comes from an entity's text. The form is checked first, so a malformed one gets the
    // other error.
    if (c0 == '%' && in_.InMainText()) return Fail(kErrEntityPEInternal, "PEReferences forbidden in internal subset");
  }
  return DecodeEntityValue(literal, value, 1);
}

// Appends to `value`: character references become characters, parameter entity references become
// the decoded text of their entity, and general entity references stay as written. "a&#62;&b;"
// gives "a>&b;".
bool SubsetParser::DecodeEntityValue(std::string_view literal, std::string& value, int depth) {
  // The first call has depth 1 and each nested entity adds one, so an entity that refers to itself
  // ends here instead of recursing without end.
  if (depth > 40) return Fail(kErrEntityLoop, "Detected an entity reference loop");
  for (size_t i = 0; i < literal.size();) {
    const char c = literal[i];
    if (c == '&' && i + 1 < literal.size() && literal[i + 1] == '#') {
      const int32_t ch = ParseCharReference(literal, i, "xmlParseStringCharRef", error_);
      if (ch == 0) {
        error_.offset = in_.MainOffset();
        return false;
      }
      AppendUtf8(value, ch);
    } else if (c == '%') {
      ++i;
      // A parameter entity's text may hold a '%' that is no reference.
      const std::string_view name = StringName(literal, i);
      if (name.empty()) return Fail(kErrNameRequired, "xmlParseStringPEReference: no name");
      if (i >= literal.size() || literal[i] != ';') {
        return Fail(kErrEntityRefSemicolonMissing, "EntityRef: expecting ';'");
      }
      ++i;
      ++references_;
      const Entity* entity = dtd_.FindParameter(name);
      if (entity == nullptr) {
        // An undeclared name is an error only when no declaration can have been missed: the
        // document is standalone, or it has neither an external subset nor an earlier parameter
        // entity reference. Otherwise the reference adds nothing to the value.
        if (dtd_.standalone || (!dtd_.HasExternalSubset() && !dtd_.hasParameterReferences)) {
          return Fail(kErrUndeclaredEntity, "PEReference: %" + std::string(name) + "; not found");
        }
      } else if (entity->kind != EntityKind::kInternal) {
        return false;  // libxml2 reads no content for it and drops the value
      } else if (!DecodeEntityValue(entity->value, value, depth + 1)) {
        // Passes on either kind of false, a real error or a silently dropped value.
        return false;
      } else if (Amplified(value.size())) {
        return Fail(kErrEntityLoop, "Detected an entity reference loop");
      }
      // Set only after the test above, so that a reference does not excuse itself from being
      // undeclared.
      dtd_.hasParameterReferences = true;
    } else {
      // Copying byte by byte keeps longer UTF-8 sequences whole, since '&' and '%' never occur
      // inside them.
      value.push_back(c);
      ++i;
    }
  }
  return true;
}

// libxml2's bound on a replacement text grown by parameter entities: past
// 1000 bytes, not ten times the text read (nor three references a byte).
bool SubsetParser::Amplified(size_t size) const noexcept {
  constexpr uint64_t kBigEntity = 1000;
  constexpr uint64_t kNonLinear = 10;
  const uint64_t consumed = in_.MainOffset();
  // With 300 bytes of the document read the bound is 3000: a value of 2000 bytes passes, unless
  // 1000 references have been counted (1000 * 3 = 3000).
  return size >= kBigEntity && (size >= kNonLinear * consumed || references_ * 3 >= kNonLinear * consumed);
}

// Takes ownership. The entity moves into dtd_.entities, while the name tables and the kept
// children hold plain pointers to it, so it must not be removed from there while they are in use.
// A duplicate is freed on return.
void SubsetParser::DeclareEntity(std::unique_ptr<Entity> entity) {
  if (!entity->parameter) {
    if (const char c = PredefinedEntityCharacter(entity->name); c != 0 && !IsValidPredefinedRedeclaration(*entity, c)) {
      Fail(kErrEntityProcessing, "xmlAddEntity: invalid redeclaration of predefined entity");
      // Replaces the offset that Fail has just set, so this error carries no position.
      error_.offset = DtdError::kNoPosition;
      return;
    }
  }
  dtd_.hasTables = true;
  auto& table = entity->parameter ? dtd_.parameter : dtd_.general;
  const auto found = table.find(entity->name);
  if (found != table.end()) {
    // The first declaration holds; the literal goes to it when it has none.
    Entity* first = const_cast<Entity*>(found->second);
    if (!first->hasLiteral && entity->hasLiteral) {
      first->hasLiteral = true;
      first->literal = std::move(entity->literal);
    }
    return;
  }
  // After an unread external parameter entity the declaration is written
  // back but its entity stays undeclared (unparsed ones are declared), and
  // it keeps no literal: it is written from its value.
  const bool hidden = Unprocessed() && entity->kind != EntityKind::kExternalUnparsed;
  if (hidden) entity->hasLiteral = false;
  const Entity* kept = entity.get();
  dtd_.entities.push_back(std::move(entity));
  // A hidden entity is not in the table, so references do not find it, and a later declaration of
  // the same name is not taken for a duplicate.
  if (!hidden) table.emplace(kept->name, kept);
  Keep({}, kept);
}

// Returns without moving when the keyword does not match, which the subset loop then reports as no
// progress. Each error path simply returns; inEntityDeclaration_ may stay set then, because the
// first error ends the parse.
void SubsetParser::ParseEntityDeclaration() {
  if (!in_.LookingAt("<!ENTITY")) return;
  // Taken before any blanks are skipped, since SkipBlanks may enter or leave an entity's text.
  const uint32_t id = in_.Id();
  in_.Skip(8);
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after '<!ENTITY'");
    return;
  }
  auto entity = std::make_unique<Entity>();
  // SkipBlanks stops at a '%' followed by a blank, so the mark of a parameter entity arrives here
  // even inside an entity's text.
  if (in_.Cur() == '%') {
    in_.Skip(1);
    if (SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after '%%'");
      return;
    }
    entity->parameter = true;
  }
  entity->name = ParseName();
  if (Failed()) return;
  if (entity->name.empty()) {
    Fail(kErrNameRequired, "xmlParseEntityDecl: no name");
    return;
  }
  if (entity->name.find(':') != std::string::npos) {
    Fail(kErrNsColon, "colons are forbidden from entities names '" + entity->name + "'");
    return;
  }
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after the entity name");
    return;
  }
  // From here on, references met by SkipBlanks belong to this declaration: ParseParameterReference
  // neither keeps them for writing back nor sets afterUnreadReference for them.
  inEntityDeclaration_ = true;
  bool declare = true;
  if (in_.Cur() == '"' || in_.Cur() == '\'') {
    entity->kind = EntityKind::kInternal;
    if (!ParseEntityValue(entity->value, entity->literal)) {
      // Without an error the value was dropped because of an external parameter entity: the entity
      // is not declared, but the rest of the declaration is still read and checked.
      if (Failed()) return;
      declare = false;
    }
    entity->hasLiteral = declare;
  } else {
    ParseExternalId(true, entity->hasPublicId, entity->publicId, entity->hasSystemId, entity->systemId);
    if (Failed()) return;
    // ParseExternalId reports nothing when neither keyword is there, so the missing value is
    // caught here.
    if (!entity->hasPublicId && !entity->hasSystemId) {
      Fail(kErrValueRequired, "Entity value required");
      return;
    }
    if (entity->hasSystemId) {
      const SystemIdentifierCheck check = CheckSystemIdentifier(entity->systemId);
      if (check == SystemIdentifierCheck::kFragment) {
        Fail(kErrUriFragment, "Fragment not allowed");
        return;
      }
      // A parameter entity whose system identifier is no URI is not
      // declared (a general one is).
      if (check == SystemIdentifierCheck::kNoUri && entity->parameter) declare = false;
    }
    entity->kind = EntityKind::kExternalParsed;
    // A parameter entity cannot be unparsed; an NDATA after one is left unread and fails the test
    // for '>' below.
    if (!entity->parameter) {
      if (in_.Cur() != '>' && SkipBlanks() == 0) {
        Fail(kErrSpaceRequired, "Space required before 'NDATA'");
        return;
      }
      if (in_.LookingAt("NDATA")) {
        in_.Skip(5);
        if (SkipBlanks() == 0) {
          Fail(kErrSpaceRequired, "Space required after 'NDATA'");
          return;
        }
        entity->notation = ParseName();
        if (Failed()) return;
        entity->kind = EntityKind::kExternalUnparsed;
      }
    }
  }
  // Declared before the end is checked, as libxml2 declares it.
  const std::string name = entity->name;
  if (declare) DeclareEntity(std::move(entity));
  if (Failed()) return;
  SkipBlanks();
  if (Failed()) return;
  if (in_.Cur() != '>') {
    Fail(kErrEntityNotFinished, "xmlParseEntityDecl: entity " + name + " not terminated");
    return;
  }
  if (!SameEntity(id, "Entity declaration")) return;
  in_.Skip(1);
  inEntityDeclaration_ = false;
}

void SubsetParser::ParseNotationDeclaration() {
  if (!in_.LookingAt("<!NOTATION")) return;
  const uint32_t id = in_.Id();
  in_.Skip(10);
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after '<!NOTATION'");
    return;
  }
  const std::string name = ParseName();
  if (Failed()) return;
  if (name.empty()) {
    Fail(kErrNotationNotStarted, "NOTATION: Name expected here");
    return;
  }
  if (name.find(':') != std::string::npos) {
    Fail(kErrNsColon, "colons are forbidden from notation names '" + name + "'");
    return;
  }
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after the NOTATION name'");
    return;
  }
  bool hasPublic = false, hasSystem = false;
  std::string publicId, systemId;
  // Not strict: a notation may have a public identifier alone.
  ParseExternalId(false, hasPublic, publicId, hasSystem, systemId);
  if (Failed()) return;
  SkipBlanks();
  if (Failed()) return;
  if (in_.Cur() != '>') {
    Fail(kErrNotationNotFinished, "'>' required to close NOTATION declaration");
    return;
  }
  if (!SameEntity(id, "Notation declaration")) return;
  in_.Skip(1);
  // Tested only once the '>' has been read, so other text in place of the identifier is reported
  // as an unfinished declaration instead.
  if (!hasPublic && !hasSystem) {
    Fail(kErrNotationProcessing, "SAX.xmlSAX2NotationDecl(" + name + ") externalID or PublicID missing");
    return;
  }
  dtd_.hasTables = true;
  if (!dtd_.notationNames.insert(name).second) return;  // the first declaration holds
  std::string written = "<!NOTATION " + name;
  if (hasPublic) {
    written += " PUBLIC ";
    AppendQuoted(written, publicId);
    // After PUBLIC the system identifier follows without a SYSTEM keyword, as XML's grammar has
    // it.
    if (hasSystem) {
      written += ' ';
      AppendQuoted(written, systemId);
    }
  } else {
    written += " SYSTEM ";
    AppendQuoted(written, systemId);
  }
  written += " >\n";
  dtd_.notations.push_back(std::move(written));
}

}  // namespace tvx::engine::native
