// The document type's lookups: entities by name, attribute types and
// namespace defaults by element.
#include "libtarvex/engine/native/dtd.h"

namespace tvx::engine::native {

DocumentType::DocumentType() = default;
DocumentType::~DocumentType() = default;

// The result is a pointer the map holds, not a copy, and null means that no general entity of this
// name is declared. FindParameter does the same in a separate map, so "%a;" and "&a;" can name
// different entities.
const Entity* DocumentType::FindGeneral(std::string_view entityName) const noexcept {
  const auto found = general.find(entityName);
  return found != general.end() ? found->second : nullptr;
}

const Entity* DocumentType::FindParameter(std::string_view entityName) const noexcept {
  const auto found = parameter.find(entityName);
  return found != parameter.end() ? found->second : nullptr;
}

namespace {

// Looks up the element first, then the attribute within it. An attribute entered with the value
// false gives the same answer as one with no entry.
bool Holds(const StringMap<StringMap<bool>>& table, std::string_view element,
           std::string_view attribute) noexcept {
  if (table.empty()) return false;
  const auto forElement = table.find(element);
  if (forElement == table.end()) return false;
  const auto found = forElement->second.find(attribute);
  return found != forElement->second.end() && found->second;
}

}  // namespace

// A null `dtd` stands for a document without a DOCTYPE: no attribute is tokenized then.
// IsIdAttribute follows the same rule.
bool IsTokenized(const DocumentType* dtd, std::string_view element, std::string_view attribute) noexcept {
  return dtd != nullptr && Holds(dtd->tokenized, element, attribute);
}

bool IsIdAttribute(const DocumentType* dtd, std::string_view element,
                   std::string_view attribute) noexcept {
  return dtd != nullptr && Holds(dtd->idAttributes, element, attribute);
}

namespace {

// An element without an entry gets a shared empty vector, so callers can loop over the result
// without a test. It must be static because a reference to it is returned.
template <class Value>
const std::vector<Value>& ForElement(const StringMap<std::vector<Value>>& map, std::string_view element) noexcept {
  static const std::vector<Value> kNone;
  const auto found = map.find(element);
  return found != map.end() ? found->second : kNone;
}

}  // namespace

const std::vector<NamespaceDefault>& NamespaceDefaults(const DocumentType* dtd,
                                                       std::string_view element) noexcept {
  // Being a const lvalue, like the member, this lets the conditional below yield a reference. With
  // a temporary it would copy the map, and the returned reference would dangle.
  static const StringMap<std::vector<NamespaceDefault>> kNone;
  return ForElement(dtd != nullptr ? dtd->namespaceDefaults : kNone, element);
}

const std::vector<PrefixedDefault>& PrefixedDefaults(const DocumentType* dtd, std::string_view element) noexcept {
  static const StringMap<std::vector<PrefixedDefault>> kNone;
  return ForElement(dtd != nullptr ? dtd->prefixedDefaults : kNone, element);
}

}  // namespace tvx::engine::native
