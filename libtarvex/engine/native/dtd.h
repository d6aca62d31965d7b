// The document type declaration of the native engine: "<!DOCTYPE ...>" with
// its internal subset, parsed as the libxml2 engine parses it, and kept for
// writing back; the entities it declares, resolved for the document parser
// with bounded expansion; the attribute types and namespace defaults that
// parsing the elements applies.
//
// External entities are never read. A reference to an external parsed
// entity in content stays an entity reference node; a parameter entity
// reference is written back as "%name;"; after a reference to an external
// parameter entity, the entity and attribute-list declarations that follow
// are kept for writing back but not processed (unless the document is
// standalone), and an undeclared entity is then no error (the reference
// stays a node).
//
// How the document parser uses it:
//   - at "<!DOCTYPE" in the prolog: ParseDocumentType, which reads up to and
//     including the closing '>' (the parser stores the DocumentType in the
//     tree and sets `before` to the next top-level node it makes);
//   - at "&name;" in content (not one of the five predefined names, which
//     the parser replaces itself): ResolveInContent, then for kExpand the
//     parser parses entity->value as content between expansion.Enter and
//     expansion.Leave (with expansion.Copied for the text it copies);
//   - at "&name;" in an attribute value: AppendAttributeEntity;
//   - for each attribute: IsTokenized (normalize white space as for a
//     non-CDATA type); for each start tag: NamespaceDefaults (declarations
//     to add) and PrefixedDefaults (prefixes to check).
// Errors are libxml2's (number and text); DtdError::offset places them in
// the document (kAtReference: at the reference the parser resolves;
// kNoPosition: line and column 0).
// All of these accept a null DocumentType (a document without DOCTYPE);
// those that fill a DtdError may throw std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {

// A well-formedness error: libxml2's error number (the parse error code is
// 0xC00CE000 plus it) and libxml2's message text, without the final newline.
struct DtdError {
  static constexpr size_t kAtReference = SIZE_MAX;
  // No position (line and column 0), as for the errors libxml2 raises
  // outside its parser (a redeclared predefined entity).
  static constexpr size_t kNoPosition = SIZE_MAX - 1;
  int code = 0;
  std::string message;
  // Byte offset in the parsed text where the error was found;
  // kAtReference: at the entity reference being resolved.
  size_t offset = kAtReference;
  // Set (line > 0) for an error in the text of a parameter entity read from
  // another one's: libxml2 places it in that other entity's text.
  int32_t line = 0;
  int32_t column = 0;
};

enum class EntityKind : uint8_t { kInternal, kExternalParsed, kExternalUnparsed };

struct Entity {
  std::string name;
  EntityKind kind = EntityKind::kInternal;
  bool parameter = false;
  // Internal: the replacement text (character and parameter entity
  // references replaced, general entity references kept).
  std::string value;
  // The value as written between its quotes (libxml2's "orig", written
  // back in place of the value); set on the first entity of the name that
  // has none, as libxml2 sets it.
  bool hasLiteral = false;
  std::string literal;
  bool hasPublicId = false;
  bool hasSystemId = false;
  std::string publicId;
  std::string systemId;
  std::string notation;  // unparsed: the NDATA name
  // Expansion bookkeeping, as libxml2 keeps it per entity: 0 until the
  // replacement text was first expanded, then 2 * (references inside + 1),
  // plus 1 when the full expansion holds a '<'.
  mutable uint64_t checked = 0;
  // The references its full expansion holds, plus 1 (0: not counted yet).
  mutable uint64_t counted = 0;
};

// Maps looked up by a string_view without a copy.
struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class Value>
using StringMap = std::unordered_map<std::string, Value, StringViewHash, std::equal_to<>>;

// A namespace declaration defaulted by an attribute-list declaration.
struct NamespaceDefault {
  std::string_view prefix;  // empty: the default namespace ("xmlns")
  std::string_view uri;
};

// An attribute with a prefix that an attribute-list declaration defaults.
struct PrefixedDefault {
  std::string_view qname;
  std::string_view prefix;
  std::string_view local;
};

// One DOCTYPE of a document, kept by its tree (Tree::KeepPart). Filled by
// ParseDocumentType; read-only afterwards (no edit changes it).
class DocumentType final : public TreePart {
 public:
  DocumentType();
  ~DocumentType() override;
  DocumentType(const DocumentType&) = delete;
  DocumentType& operator=(const DocumentType&) = delete;

  std::string name;
  bool hasPublicId = false;
  bool hasSystemId = false;
  std::string publicId;
  std::string systemId;
  // The top-level node that followed the declaration in the text: the
  // serializer writes the declaration before it (null: before the root
  // element, or at the end when there is none). Set by the parser.
  const TNode* before = nullptr;

  bool HasExternalSubset() const noexcept { return hasPublicId || hasSystemId; }
  const Entity* FindGeneral(std::string_view name) const noexcept;
  const Entity* FindParameter(std::string_view name) const noexcept;

  // ---- the parse's results (dtd_*.cpp) ----
  // What libxml2's tree holds for the internal subset, each as libxml2
  // writes it: notations (written first), then the children in order
  // (declarations, comments, processing instructions, "%name;").
  std::vector<std::string> notations;
  std::unordered_set<std::string> notationNames;
  std::unordered_set<std::string> declaredElements;
  // Attribute-list declarations by element and attribute name, written or
  // not: the first declaration of an attribute is the one written.
  std::unordered_set<std::string> declaredAttributes;
  std::vector<std::string> children;
  // libxml2 writes an internal subset only when one of its declaration
  // tables exists (a declaration was made, not only a comment).
  bool hasTables = false;
  bool standalone = false;
  // A parameter entity reference was met: an undeclared entity is then a
  // validity error, not a well-formedness one (unless standalone).
  bool hasParameterReferences = false;
  // A reference to an external parameter entity was left unread: what
  // follows it is kept for writing but not processed (unless standalone).
  bool afterUnreadReference = false;

  std::vector<std::unique_ptr<Entity>> entities;  // every declared one, hidden ones too
  std::unordered_map<std::string_view, const Entity*> general;
  std::unordered_map<std::string_view, const Entity*> parameter;
  // Attribute types by element, then attribute name: true for a non-CDATA
  // type. The first declaration holds.
  StringMap<StringMap<bool>> tokenized;
  // The attributes declared of type ID, by element (what XPath's id() finds).
  StringMap<StringMap<bool>> idAttributes;
  StringMap<std::vector<NamespaceDefault>> namespaceDefaults;
  StringMap<std::vector<PrefixedDefault>> prefixedDefaults;
  std::vector<std::unique_ptr<std::string>> strings;  // what NamespaceDefault views point to
};

// The parse of "<!DOCTYPE": `text` is the whole document (UTF-8), `start`
// the offset of its '<'. `standalone`: the XML declaration said
// standalone="yes". On success returns true with `end` just after the
// closing '>'; else false with `error` (the first error, as libxml2 reports
// it). Throws std::bad_alloc.
bool ParseDocumentType(std::string_view text, size_t start, bool standalone, DocumentType& dtd,
                       size_t& end, DtdError& error);

// Bounds entity expansion for one parse, as libxml2's limits do: a
// reference loop, nesting deeper than 40 entities, or an amplification past
// libxml2's ratios ends the parse with error 89 ("Detected an entity
// reference loop").
class EntityExpansion {
 public:
  // `inputSize`: the size of the text being parsed.
  explicit EntityExpansion(size_t inputSize) noexcept : inputSize_(inputSize) {}

  // Before the replacement text of `entity` (as ResolveInContent gave it)
  // is parsed as content: false (with `error`) when it may not be.
  bool Enter(const Entity& entity, DtdError& error);
  void Leave() noexcept;
  // Counts `bytes` of text copied out of entities (for the amplification
  // check); false with `error` when past the bound.
  bool Copied(size_t bytes, DtdError& error);

  size_t Depth() const noexcept { return stack_.size(); }

  // ---- for the resolution functions ----
  // References met (libxml2's nbentities).
  uint64_t references = 0;
  // Too many references inside `entity` for the size of the text (libxml2
  // takes the text read so far; the whole text is taken here).
  bool Amplified(const Entity& entity) const noexcept;
  // The same for the first reference to `entity` in content, which counts
  // the references inside it (setting its `checked`) and sets them beside
  // the text that holds the reference, as libxml2 does after its first parse.
  bool FirstUseAmplified(const DocumentType* dtd, const Entity& entity);

 private:
  struct Level {
    const Entity* entity;
    uint64_t referencesBefore;
  };
  uint64_t CountReferences(const DocumentType* dtd, const Entity& entity, size_t depth);
  size_t inputSize_;
  uint64_t copied_ = 0;
  std::vector<Level> stack_;
};

// What to do with "&name;" in content.
struct ContentReference {
  enum Outcome : uint8_t {
    kExpand,  // parse entity->value as content (Enter/Leave around it)
    kUnread,  // an entity reference node named `name` (no children)
    kError,   // `error` set
  };
  Outcome outcome = kError;
  const Entity* entity = nullptr;
};

ContentReference ResolveInContent(const DocumentType* dtd, std::string_view name,
                                  EntityExpansion& expansion, DtdError& error);

// Appends the replacement of "&name;" in an attribute value to `out`,
// normalized as an attribute value (white space to spaces, character
// references in the replacement text replaced, entity references inside
// expanded). False with `error` for what is not well formed: an undeclared
// entity (where that is an error), an unparsed or external entity, a '<' in
// the replacement text, a loop. Throws std::bad_alloc.
bool AppendAttributeEntity(const DocumentType* dtd, std::string_view name,
                           EntityExpansion& expansion, std::string& out, DtdError& error);

// Whether the attribute `attribute` of elements named `element` (qualified
// names as written) was declared with a type other than CDATA: its value's
// spaces are then collapsed.
bool IsTokenized(const DocumentType* dtd, std::string_view element, std::string_view attribute) noexcept;

// Whether the attribute `attribute` of elements named `element` was
// declared of type ID.
bool IsIdAttribute(const DocumentType* dtd, std::string_view element,
                   std::string_view attribute) noexcept;

// The namespace declarations ("xmlns", "xmlns:p" attributes with a
// default) declared for elements named `element`, in declaration order: the
// parser applies those the start tag does not give. (Other attribute
// defaults are not applied, as libxml2 does not apply them without
// XML_PARSE_DTDATTR.)
const std::vector<NamespaceDefault>& NamespaceDefaults(const DocumentType* dtd,
                                                       std::string_view element) noexcept;

// The attributes with a prefix ("p:name", not "xmlns:p") that are defaulted
// for elements named `element`. They are not added to the element, but
// libxml2 checks that their prefix is declared when the start tag does not
// give them ("Namespace prefix %s for %s on %s is not defined").
const std::vector<PrefixedDefault>& PrefixedDefaults(const DocumentType* dtd, std::string_view element) noexcept;

// Appends the document type declaration as libxml2 writes it (UTF-8,
// without the line end that follows it in a document).
void WriteDocumentType(const DocumentType& dtd, std::string& out);

}  // namespace tvx::engine::native
