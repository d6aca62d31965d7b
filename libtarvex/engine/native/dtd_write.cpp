// The document type declaration written as libxml2's xmlDtdDumpOutput
// writes it: "<!DOCTYPE name" with the external ID, and " [\n", the
// notations, the internal subset's children and "]>" when a declaration
// table exists (an internal subset of comments alone is not written).
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

// libxml2's xmlDumpEntityContent, for a value written without its literal.
void AppendEntityContent(std::string& out, std::string_view content) {
  if (content.find('%') == std::string_view::npos) {
    AppendQuoted(out, content);
    return;
  }
  out += '"';
  for (const char c : content) {
    if (c == '"') out += "&quot;";
    else if (c == '%') out += "&#x25;";
    else out += c;
  }
  out += '"';
}

void AppendExternalId(std::string& out, const Entity& entity) {
  if (entity.hasPublicId) {
    out += " PUBLIC ";
    AppendQuoted(out, entity.publicId);
    out += ' ';
  } else {
    out += " SYSTEM ";
  }
  AppendQuoted(out, entity.systemId);
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  const bool quote = s.find('"') != std::string_view::npos;
  if (quote && s.find('\'') == std::string_view::npos) {
    out += '\'';
    out += s;
    out += '\'';
    return;
  }
  out += '"';
  if (!quote) {
    out += s;
  } else {
    for (const char c : s) {
      if (c == '"') out += "&quot;";
      else out += c;
    }
  }
  out += '"';
}

std::string WrittenEntityDeclaration(const Entity& entity) {
  std::string out = entity.parameter ? "<!ENTITY % " : "<!ENTITY ";
  out += entity.name;
  switch (entity.kind) {
    case EntityKind::kInternal:
      out += ' ';
      if (entity.hasLiteral) AppendQuoted(out, entity.literal);
      else AppendEntityContent(out, entity.value);
      break;
    case EntityKind::kExternalParsed:
      AppendExternalId(out, entity);
      break;
    case EntityKind::kExternalUnparsed:
      AppendExternalId(out, entity);
      if (!entity.notation.empty()) {
        out += " NDATA ";
        // libxml2 writes a literal that a later declaration of the name
        // left on this entity in place of the notation.
        out += entity.hasLiteral ? entity.literal : entity.notation;
      }
      break;
  }
  out += ">\n";
  return out;
}

void WriteDocumentType(const DocumentType& dtd, std::string& out) {
  out += "<!DOCTYPE ";
  out += dtd.name;
  if (dtd.hasPublicId) {
    out += " PUBLIC ";
    AppendQuoted(out, dtd.publicId);
    out += ' ';
    AppendQuoted(out, dtd.systemId);
  } else if (dtd.hasSystemId) {
    out += " SYSTEM ";
    AppendQuoted(out, dtd.systemId);
  }
  if (!dtd.hasTables) {
    out += '>';
    return;
  }
  out += " [\n";
  for (const std::string& notation : dtd.notations) out += notation;
  for (const std::string& child : dtd.children) out += child;
  out += "]>";
}

}  // namespace tvx::engine::native
