/*
 * Answers yes-or-no questions about document types, elements and attributes by comparing names
 * with fixed lists. The tree is only read and nothing is kept between calls. Names and identifiers
 * must match exactly, case included; only the value of http-equiv is compared without regard to
 * ASCII case.
 */
#include "libtarvex/engine/native/xhtml_rules.h"

#include "libtarvex/engine/native/converter.h"

namespace tvx::engine::native {
namespace {

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// A node without a name record gives an empty view, which equals none of the names compared here.
std::string_view LocalName(const TNode& n) { return n.name() != nullptr ? n.name()->local.view() : std::string_view(); }

}  // namespace

bool IsXhtmlDocumentType(std::string_view publicId, std::string_view systemId) noexcept {
  // Either identifier is enough, so a listed system identifier counts even beside an unknown
  // public one.
  return OneOf(publicId, {"-//W3C//DTD XHTML 1.0 Strict//EN", "-//W3C//DTD XHTML 1.0 Frameset//EN",
                          "-//W3C//DTD XHTML 1.0 Transitional//EN"}) ||
         OneOf(systemId, {"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd",
                          "http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd",
                          "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"});
}

bool IsXhtmlEmpty(const TNode& e) noexcept {
  if (e.kind != Kind::kElement || e.first() != nullptr) return false;
  // An element in no namespace still qualifies; only a different namespace rules it out.
  if (!e.uri().empty() && e.uri().view() != kXhtmlNamespace) return false;
  return OneOf(LocalName(e), {"area", "br", "base", "basefont", "col", "frame", "hr", "img", "input",
                              "isindex", "link", "meta", "param"});
}

bool NeedsContentTypeMeta(const TNode& e) noexcept {
  const TNode* parent = e.parent();
  // The grandparent must be the document node, so a head whose html is detached from the document
  // gives false.
  if (parent == nullptr || parent->parent() == nullptr || parent->parent()->kind != Kind::kDocument) return false;
  if (LocalName(e) != "head" || LocalName(*parent) != "html") return false;
  // Only direct children of the head count, and one match settles the answer, whatever the meta's
  // other attributes say.
  for (const TNode* c = e.first(); c != nullptr; c = c->next()) {
    if (c->kind != Kind::kElement || LocalName(*c) != "meta") continue;
    for (const TNode* a = c->attributes(); a != nullptr; a = a->next()) {
      if (a->kind == Kind::kAttribute && LocalName(*a) == "http-equiv" &&
          EqualsIgnoringAsciiCase(a->value().view(), "Content-Type")) {
        return false;
      }
    }
  }
  return true;
}

bool IsHtmlBooleanAttribute(std::string_view name) noexcept {
  return OneOf(name, {"checked", "compact", "declare", "defer", "disabled", "ismap", "multiple", "nohref",
                      "noresize", "noshade", "nowrap", "readonly", "selected"});
}

bool TakesIdFromName(std::string_view element) noexcept {
  return OneOf(element, {"a", "p", "div", "img", "map", "applet", "form", "frame", "iframe"});
}

}  // namespace tvx::engine::native
