// External entities are left unread, as by a non-validating processor that
// does not read them (XML 1.0, 4.4.3 and 5.1): no file is opened and no
// connection made. A reference to an external parsed entity in content stays
// in the tree as an entity reference node without content (written back as
// "&name;"); a reference to a parameter entity in the internal subset is
// kept in the document type for writing back ("%name;", in place of what an
// internal one's text declared), and after an external one the entity and
// attribute-list declarations are not processed (unless
// the document is standalone): they are kept for writing back, but their
// entities stay undeclared and their attribute defaults and types are not
// applied. What is not well formed (an external entity in an attribute
// value, a reference to an unparsed entity) stays refused by the parser.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <vector>

namespace tvx::engine::detail {

// Errors libxml2 reports at error level that say nothing of well-formedness
// once external entities are not read: an undeclared entity where a
// parameter entity reference was left unread before it (a validity error),
// and a system identifier that is no URI (never resolved).
bool IsNoWellFormednessError(int code) noexcept;

// Installs the handlers on the load's context, after its options are set
// (which include XML_PARSE_NOENT: internal entities are expanded).
void LeaveExternalEntitiesUnread(xmlParserCtxt* ctxt) noexcept;

// While it lives, the document type lists what is written back: the
// declarations, comments and processing instructions that came from a
// parameter entity's text are taken out of its child list (the reference
// stands for them), and put back in their places when it goes. Throws
// std::bad_alloc before any change.
class DocumentTypeAsWritten {
 public:
  explicit DocumentTypeAsWritten(xmlDtd* dtd);
  ~DocumentTypeAsWritten();
  DocumentTypeAsWritten(const DocumentTypeAsWritten&) = delete;
  DocumentTypeAsWritten& operator=(const DocumentTypeAsWritten&) = delete;

 private:
  xmlDtd* dtd_;
  std::vector<xmlNode*> all_;  // every child in order, when some are taken out
};

}  // namespace tvx::engine::detail
