// Entity references resolved for the document parser, with libxml2's
// checks and bounds: undeclared entities (an error unless a parameter
// entity reference or an external subset may have declared them), unparsed
// and external entities where they may not stand, '<' in attribute values,
// loops, nesting deeper than 40 and references that multiply past ten times
// the text.
#include <string>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

constexpr size_t kMaxDepth = 40;
constexpr uint64_t kNonLinear = 10;
constexpr uint64_t kMaxTextLength = 10000000;

bool Fail(DtdError& error, int code, std::string message) {
  if (error.code == 0) {
    error.code = code;
    error.message = std::move(message);
    error.offset = DtdError::kAtReference;
  }
  return false;
}

bool Loop(DtdError& error) { return Fail(error, kErrEntityLoop, "Detected an entity reference loop"); }

bool UndeclaredIsError(const DocumentType* dtd) {
  return dtd == nullptr || dtd->standalone || (!dtd->HasExternalSubset() && !dtd->hasParameterReferences);
}

const Entity* Find(const DocumentType* dtd, std::string_view name) {
  return dtd != nullptr ? dtd->FindGeneral(name) : nullptr;
}

std::string Quoted(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '\'';
  quoted += name;
  quoted += '\'';
  return quoted;
}

// The checks of a reference in an attribute value (or, `attribute` false,
// in a parameter entity's text); false (with `error`) for what is not well
// formed. `entity` null: not declared (no error where UndeclaredIsError is
// false).
bool CheckReference(const DocumentType* dtd, std::string_view name, const Entity* entity, bool attribute,
                    DtdError& error) {
  if (entity == nullptr) {
    return !UndeclaredIsError(dtd) || Fail(error, kErrUndeclaredEntity, "Entity " + Quoted(name) + " not defined");
  }
  if (entity->kind == EntityKind::kExternalUnparsed) {
    return Fail(error, kErrUnparsedEntity, "Entity reference to unparsed entity " + std::string(name));
  }
  if (attribute && entity->kind == EntityKind::kExternalParsed) {
    return Fail(error, kErrEntityIsExternal, "Attribute references external entity " + Quoted(name));
  }
  return true;
}

bool LtInAttribute(std::string_view name, DtdError& error) {
  return Fail(error, kErrLtInAttribute, "'<' in entity " + Quoted(name) + " is not allowed in attributes values");
}

// libxml2's xmlStringDecodeEntities for an attribute value (or a parameter
// entity's text): character references replaced and general entity
// references expanded, recursively.
class ReferenceDecoder {
 public:
  ReferenceDecoder(const DocumentType* dtd, bool attribute, EntityExpansion& expansion, DtdError& error)
      : dtd_(dtd), attribute_(attribute), expansion_(expansion), error_(error) {}

  bool Decode(std::string_view text, size_t depth, std::string& out) {
    if (depth > kMaxDepth) return Loop(error_);
    for (size_t i = 0; i < text.size();) {
      if (text[i] != '&') {
        out.push_back(text[i++]);
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '#') {
        const int32_t c = ParseCharReference(text, i, "xmlParseStringCharRef", error_);
        if (c == 0) return false;
        AppendUtf8(out, c);
        continue;
      }
      ++i;
      const size_t start = i;
      size_t length = 0;
      int32_t c = DecodeCharacter(text, i, length);
      if (c > 0 && IsNameStartChar(c)) {
        do {
          i += length;
          c = DecodeCharacter(text, i, length);
        } while (c > 0 && IsNameChar(c));
      }
      const std::string_view name = text.substr(start, i - start);
      if (name.empty()) return Fail(error_, kErrNameRequired, "xmlParseStringEntityRef: no name");
      if (i >= text.size() || text[i] != ';') {
        return Fail(error_, kErrEntityRefSemicolonMissing, "EntityRef: expecting ';'");
      }
      ++i;
      if (const char p = PredefinedEntityCharacter(name); p != 0) {
        out.push_back(p);
        continue;
      }
      if (!Nested(name, depth, out)) return false;
    }
    return true;
  }

 private:
  bool Nested(std::string_view name, size_t depth, std::string& out) {
    ++expansion_.references;
    const Entity* entity = Find(dtd_, name);
    if (!CheckReference(dtd_, name, entity, attribute_, error_)) return false;
    if (entity == nullptr || entity->kind != EntityKind::kInternal) return true;
    if (attribute_ && entity->value.find('<') != std::string::npos) return LtInAttribute(name, error_);
    if (entity->checked == 0) {
      // Expanded once to count what it holds (libxml2's xmlParserEntityCheck).
      const uint64_t before = expansion_.references;
      std::string full;
      if (!Decode(entity->value, depth + 1, full)) return false;
      entity->checked = (expansion_.references - before + 1) * 2 + (full.find('<') != std::string::npos ? 1 : 0);
    }
    if (expansion_.Amplified(*entity)) return Loop(error_);
    expansion_.references += entity->checked / 2;
    return Decode(entity->value, depth + 1, out);
  }

  const DocumentType* dtd_;
  bool attribute_;
  EntityExpansion& expansion_;
  DtdError& error_;
};

}  // namespace

char PredefinedEntityCharacter(std::string_view name) noexcept {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return 0;
}

bool EntityExpansion::Amplified(const Entity& entity) const noexcept {
  return entity.checked != 0 && (entity.checked / 2) * 3 >= static_cast<uint64_t>(inputSize_) * kNonLinear;
}

bool EntityExpansion::Enter(const Entity& entity, DtdError& error) {
  if (stack_.size() >= kMaxDepth) return Loop(error);
  for (const Level& level : stack_) {
    if (level.entity == &entity) return Loop(error);
  }
  references += entity.checked / 2;
  stack_.push_back({&entity, references});
  return true;
}

void EntityExpansion::Leave() noexcept {
  if (!stack_.empty()) stack_.pop_back();
}

bool EntityExpansion::FirstUseAmplified(const DocumentType* dtd, const Entity& entity) {
  entity.checked = CountReferences(dtd, entity, 0) * 2 + (entity.value.find('<') != std::string::npos ? 1 : 0);
  // libxml2 sets them beside what it parsed so far of the text that holds
  // the reference (here that text's whole size).
  const uint64_t consumed = stack_.empty() ? inputSize_ : stack_.back().entity->value.size();
  return (entity.checked / 2) * 3 >= consumed * kNonLinear;
}

uint64_t EntityExpansion::CountReferences(const DocumentType* dtd, const Entity& entity, size_t depth) {
  if (entity.counted != 0) return entity.counted;
  entity.counted = 1;  // while counted, so that a loop ends (the parse refuses it)
  uint64_t count = 1;
  const std::string_view text = entity.value;
  for (size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '#') continue;
    const size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string_view::npos) break;
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    if (PredefinedEntityCharacter(name) != 0) continue;
    ++count;
    const Entity* inner = Find(dtd, name);
    if (inner != nullptr && inner->kind == EntityKind::kInternal && depth < kMaxDepth) {
      count += CountReferences(dtd, *inner, depth + 1) - 1;
    }
  }
  entity.counted = count;
  return count;
}

bool EntityExpansion::Copied(size_t bytes, DtdError& error) {
  // libxml2 counts each copy of an entity's text with 5 bytes more.
  copied_ += bytes + 5;
  if (copied_ >= kMaxTextLength && copied_ >= kNonLinear * inputSize_) return Loop(error);
  return true;
}

ContentReference ResolveInContent(const DocumentType* dtd, std::string_view name, EntityExpansion& expansion,
                                  DtdError& error) {
  ++expansion.references;
  ContentReference ref;
  const Entity* entity = Find(dtd, name);
  if (entity == nullptr) {
    if (UndeclaredIsError(dtd)) {
      Fail(error, kErrUndeclaredEntity, "Entity " + Quoted(name) + " not defined");
      return ref;
    }
    ref.outcome = ContentReference::kUnread;
    return ref;
  }
  if (entity->kind == EntityKind::kExternalUnparsed) {
    Fail(error, kErrUnparsedEntity, "Entity reference to unparsed entity " + std::string(name));
    return ref;
  }
  ref.entity = entity;
  if (entity->kind == EntityKind::kExternalParsed) {
    ref.outcome = ContentReference::kUnread;
    return ref;
  }
  // libxml2 checks the references inside an entity after it first parsed it.
  if (entity->checked == 0 && expansion.FirstUseAmplified(dtd, *entity)) {
    Loop(error);
    return ref;
  }
  ref.outcome = ContentReference::kExpand;
  return ref;
}

bool AppendAttributeEntity(const DocumentType* dtd, std::string_view name, EntityExpansion& expansion,
                           std::string& out, DtdError& error) {
  ++expansion.references;
  const Entity* entity = Find(dtd, name);
  if (!CheckReference(dtd, name, entity, true, error)) return false;
  if (entity == nullptr) return true;
  if (((entity->checked & 1) != 0 || entity->checked == 0) && entity->value.find('<') != std::string::npos) {
    return LtInAttribute(name, error);
  }
  std::string replacement;
  if (!ReferenceDecoder(dtd, true, expansion, error).Decode(entity->value, 1, replacement)) return false;
  for (const char c : replacement) out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
  return true;
}

bool CheckParameterEntityText(const DocumentType& dtd, const Entity& entity, size_t inputSize, DtdError& error) {
  EntityExpansion expansion(inputSize);
  std::string expanded;
  return ReferenceDecoder(&dtd, false, expansion, error).Decode(entity.value, 1, expanded);
}

}  // namespace tvx::engine::native
