// <!ATTLIST> declarations: types, enumerations, defaults (normalized as
// attribute values, with the entities declared before them), and what
// parsing the document takes from them: non-CDATA types (their values are
// normalized further) and defaulted namespace declarations. The first
// declaration of an attribute holds; after an unread external parameter
// entity a declaration is written back but neither is taken.
#include <memory>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

// Reads one attribute list declaration and writes it back as one declaration per attribute, so a
// list naming two attributes gives two. The loop reads name, type and default in turn and builds
// the output text beside the parse; ParseAttributeValue expands the references in a default before
// it is quoted again. The text goes to Keep only for the first declaration of an element and
// attribute pair. After that the tables in dtd_ take the type, the ID attributes and the defaulted
// names. The functions return early once an error is recorded.
enum class DefaultKind { kNone, kRequired, kImplied, kFixed };

// Leading and trailing spaces dropped, runs of spaces made one.
std::string CollapseSpaces(std::string_view value) {
  std::string out;
  bool space = false;
  for (const char c : value) {
    if (c == ' ') {
      // The space is only noted here and written before the next other character, so a trailing
      // run is never written, and a leading one is not noted while out is empty: "  a  b " gives
      // "a b".
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}


}  // namespace

bool SubsetParser::ParseAttributeValue(std::string& value) {
  const unsigned char limit = in_.Cur();
  if (limit != '"' && limit != '\'') return Fail(kErrAttributeNotStarted, "AttValue: \" or ' expected");
  in_.Skip(1);
  EntityExpansion expansion(inputSize_);
  size_t length = 0;
  int32_t c = ReadChar(length);
  // The loop stops without consuming the character that ended it, so the tests below can tell the
  // closing quote, '<', an invalid character and the end of input apart.
  while (!Failed() && in_.Cur() != limit && IsCharacter(c) && c != '<') {
    if (c == '&' && in_.Peek(1) == '#') {
      const std::string_view rest = in_.Rest();
      size_t pos = 0;
      const int32_t ch = ParseCharReference(rest, pos, "xmlParseCharRef", error_);
      // Skipped before the result is tested, so that the offset set on failure lies where
      // ParseCharReference left pos and not at the '&'.
      in_.Skip(pos);
      if (ch == 0) {
        error_.offset = in_.MainOffset();  // where the reading stopped, as libxml2 reports it
        return false;
      }
      AppendUtf8(value, ch);
    } else if (c == '&') {
      in_.Skip(1);
      const std::string name = ParseName();
      if (Failed()) return false;
      if (name.empty()) return Fail(kErrNameRequired, "xmlParseEntityRef: no name");
      if (in_.Cur() != ';') return Fail(kErrEntityRefSemicolonMissing, "EntityRef: expecting ';'");
      in_.Skip(1);
      // A predefined entity gives its character directly, so "&lt;" can put '<' in the value while
      // a literal '<' ends the loop and is refused.
      if (const char p = PredefinedEntityCharacter(name); p != 0) {
        value.push_back(p);
      } else if (!AppendAttributeEntity(&dtd_, name, expansion, value, error_)) {
        error_.offset = in_.MainOffset();
        return false;
      }
    } else {
      // A literal line feed or tab becomes a space. One written as a character reference took the
      // branch above and stays: "&#10;" puts a real line feed in the value.
      if (c == 0x20 || c == 0xA || c == 0x9) {
        value.push_back(' ');
      } else {
        AppendUtf8(value, c);
      }
      in_.Skip(length);
    }
    c = ReadChar(length);
  }
  if (Failed()) return false;
  if (in_.Cur() == '<') return Fail(kErrLtInAttribute, "Unescaped '<' not allowed in attributes values");
  if (in_.Cur() != limit) {
    if (c != 0 && !IsCharacter(c)) return Fail(kErrInvalidChar, "invalid character in attribute value");
    return Fail(kErrAttributeNotFinished, "AttValue: ' expected");
  }
  in_.Skip(1);
  return true;
}

void SubsetParser::ParseAttributeListDeclaration() {
  if (!in_.LookingAt("<!ATTLIST")) return;
  const uint32_t id = in_.Id();
  in_.Skip(9);
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after '<!ATTLIST'");
    return;
  }
  const std::string element = ParseName();
  if (Failed()) return;
  if (element.empty()) {
    Fail(kErrNameRequired, "ATTLIST: no name for Element");
    return;
  }
  SkipBlanks();
  while (!Failed() && in_.Cur() != '>') {
    const std::string attribute = ParseName();
    if (Failed()) return;
    if (attribute.empty()) {
      Fail(kErrNameRequired, "ATTLIST: no name for Attribute");
      return;
    }
    if (SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after the attribute name");
      return;
    }
    std::string written = "<!ATTLIST " + element + " " + attribute;
    bool cdata = false;
    // Hides the outer id inside the loop; the SameEntity call after the loop reads the input id
    // again.
    bool id = false;
    // Tried in this order by prefix, so a longer name has to stand before the name it begins with:
    // with ID first, "IDREFS" would match as ID and leave "REFS" unread. A word such as "CDATAX"
    // is refused later, where a blank is required after the type.
    static constexpr std::string_view kTypes[] = {"CDATA",  "IDREFS",   "IDREF",    "ID",
                                                  "ENTITY", "ENTITIES", "NMTOKENS", "NMTOKEN"};
    bool named = false;
    for (const std::string_view type : kTypes) {
      if (!in_.LookingAt(type)) continue;
      in_.Skip(type.size());
      written += ' ';
      written += type;
      cdata = type == "CDATA";
      id = type == "ID";
      named = true;
      break;
    }
    if (!named) {
      const bool notation = in_.LookingAt("NOTATION");
      if (notation) {
        in_.Skip(8);
        if (SkipBlanks() == 0) {
          Fail(kErrSpaceRequired, "Space required after 'NOTATION'");
          return;
        }
        if (in_.Cur() != '(') {
          Fail(kErrNotationNotStarted, "NOTATION: Name expected here");
          return;
        }
        written += " NOTATION (";
      } else {
        if (in_.Cur() != '(') {
          Fail(kErrAttlistNotStarted, "'(' required to start ATTLIST enumeration");
          return;
        }
        written += " (";
      }
      std::vector<std::string> tokens;
      do {
        in_.Skip(1);
        SkipBlanks();
        std::string token = notation ? ParseName() : ParseNmtoken();
        if (Failed()) return;
        if (token.empty()) {
          if (notation) Fail(kErrNameRequired, "Name expected in NOTATION declaration");
          else Fail(kErrNmtokenRequired, "NmToken expected in ATTLIST enumeration");
          return;
        }
        bool repeated = false;
        // A repeated token is dropped without an error: (a|b|a) is written as (a | b).
        for (const std::string& t : tokens) repeated = repeated || t == token;
        if (!repeated) tokens.push_back(std::move(token));
        SkipBlanks();
        if (Failed()) return;
      } while (in_.Cur() == '|');
      if (in_.Cur() != ')') {
        if (notation) Fail(kErrNotationNotFinished, "'>' required to close NOTATION declaration");
        else Fail(kErrAttlistNotFinished, "')' required to finish ATTLIST enumeration");
        return;
      }
      in_.Skip(1);
      for (size_t i = 0; i < tokens.size(); ++i) {
        written += tokens[i];
        written += i + 1 < tokens.size() ? " | " : ")";
      }
    }
    if (SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after the attribute type");
      return;
    }
    DefaultKind kind = DefaultKind::kNone;
    // Kept apart from value because a default may be the empty string, which is still a default.
    bool hasValue = false;
    std::string value;
    if (in_.LookingAt("#REQUIRED")) {
      in_.Skip(9);
      kind = DefaultKind::kRequired;
    } else if (in_.LookingAt("#IMPLIED")) {
      in_.Skip(8);
      kind = DefaultKind::kImplied;
    } else {
      if (in_.LookingAt("#FIXED")) {
        in_.Skip(6);
        kind = DefaultKind::kFixed;
        if (SkipBlanks() == 0) {
          Fail(kErrSpaceRequired, "Space required after '#FIXED'");
          return;
        }
      }
      if (!ParseAttributeValue(value)) return;
      hasValue = true;
      if (!cdata) value = CollapseSpaces(value);
    }
    if (in_.Cur() != '>' && SkipBlanks() == 0) {
      Fail(kErrSpaceRequired, "Space required after the attribute default value");
      return;
    }
    if (Failed()) return;
    switch (kind) {
      case DefaultKind::kRequired: written += " #REQUIRED"; break;
      case DefaultKind::kImplied: written += " #IMPLIED"; break;
      case DefaultKind::kFixed: written += " #FIXED"; break;
      case DefaultKind::kNone: break;
    }
    if (hasValue) {
      written += ' ';
      AppendQuoted(written, value);
    }
    written += ">\n";
    dtd_.hasTables = true;
    // The null character keeps the pairs apart: "ab" with "c" and "a" with "bc" would otherwise
    // give the same key.
    std::string key = element;
    key.push_back('\0');
    key += attribute;
    if (dtd_.declaredAttributes.insert(std::move(key)).second) Keep(std::move(written));
    if (Unprocessed()) continue;
    auto& types = dtd_.tokenized[element];
    if (types.find(attribute) != types.end()) continue;  // declared before: the first holds
    // CDATA is recorded too, as false, so that a later declaration with another type finds the
    // attribute present and is passed over.
    types.emplace(attribute, !cdata);
    if (id) dtd_.idAttributes[element].emplace(attribute, true);
    if (!hasValue) continue;
    std::string_view prefix;
    if (attribute == "xmlns") {
      prefix = {};
    } else if (attribute.size() > 6 && attribute.compare(0, 6, "xmlns:") == 0) {
      // At least one character follows the colon here: "xmlns:a" gives "a". A bare "xmlns:" goes
      // to the last branch, which records nothing since its colon is the last character.
      prefix = std::string_view(attribute).substr(6);
    } else {
      const size_t colon = attribute.find(':');
      // Split at the first colon, with both sides non-empty: "a:b:c" gives "a" and "b:c". The
      // names are stored, not the default value.
      if (colon != 0 && colon != std::string::npos && colon + 1 < attribute.size()) {
        // The record is made of views, so the name is copied to where it outlives this turn of the
        // loop. Each string has its own allocation, so views into it hold when the vector grows.
        dtd_.strings.push_back(std::make_unique<std::string>(attribute));
        const std::string_view qname = *dtd_.strings.back();
        dtd_.prefixedDefaults[element].push_back({qname, qname.substr(0, colon), qname.substr(colon + 1)});
      }
      continue;
    }
    dtd_.strings.push_back(std::make_unique<std::string>(prefix));
    const std::string& keptPrefix = *dtd_.strings.back();
    dtd_.strings.push_back(std::make_unique<std::string>(std::move(value)));
    dtd_.namespaceDefaults[element].push_back({keptPrefix, *dtd_.strings.back()});
  }
  if (Failed()) return;
  if (in_.Cur() == '>') {
    if (!SameEntity(id, "Attribute list declaration")) return;
    in_.Skip(1);
  }
}

}  // namespace tvx::engine::native
