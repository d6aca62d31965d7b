/*
 * Turns a document's nodes into markup in the encoding its XML declaration names. UTF-8 goes
 * straight into the caller's string. For another encoding the whole document is checked first,
 * then written as UTF-8 and converted in one call, so a character that cannot be written is found
 * before any output is made. Single nodes go through the same MarkupWriter, but stay in UTF-8.
 * Both entry points empty their output at the start and again when an exception ends the work.
 */
#include "libtarvex/engine/native/serialize.h"

#include <memory>

#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/native/converter.h"
#include "libtarvex/engine/native/encoding_check.h"
#include "libtarvex/engine/native/markup_writer.h"

namespace tvx::engine::native {
namespace {

// The tree has no kind of its own for the XML declaration: it is a processing instruction whose
// qualified name is exactly "xml".
bool IsDeclaration(const TNode& n) {
  return n.kind == Kind::kProcessingInstruction && n.name() != nullptr && n.name()->qname.view() == "xml";
}

// Only the first declaration is read; without one, or when it names no encoding, the answer is
// UTF-8.
std::string DeclaredEncoding(const TNode& document) {
  std::string encoding;
  for (const TNode* c = document.first(); c != nullptr; c = c->next()) {
    if (IsDeclaration(*c)) {
      detail::ParseDeclarationData(c->value().view(), &encoding);
      break;
    }
  }
  return encoding.empty() ? std::string("UTF-8") : encoding;
}

// Each top-level node, with the document type where it stood, each followed
// by the line end.
void WriteDocument(const SerializeSource& source, const SaveOptions& options,
                   std::string_view encoding, std::string& out) {
  MarkupWriter::Options writerOptions;
  writerOptions.indent = options.indent;
  writerOptions.hexAttributeCharacters = source.hexAttributeCharacters;
  writerOptions.undeclareDefault = true;
  writerOptions.xhtml = source.xhtml;
  writerOptions.encoding = encoding;
  MarkupWriter writer(out, writerOptions);
  const std::string_view lineEnd = options.lineFeed ? "\n" : "\r\n";
  const DocumentTypeText* dtd = source.documentType;
  auto writeDocumentType = [&] {
    out.append(dtd->utf8);
    out.append(lineEnd);
    // Null marks the document type as written, so that it appears once however many later nodes
    // match.
    dtd = nullptr;
  };
  // The document type goes before its recorded node, and before the first element at the latest.
  // With a declaration, a comment and a root, and the comment recorded, the order is declaration,
  // document type, comment, root. If the declaration itself is the recorded node, the document
  // type waits for the root.
  for (const TNode* c = source.document->first(); c != nullptr; c = c->next()) {
    if (dtd != nullptr &&
        ((c == source.documentTypeBefore && !IsDeclaration(*c)) || c->kind == Kind::kElement)) {
      writeDocumentType();
    }
    writer.Node(*c);
    out.append(lineEnd);
  }
  // Still unwritten when no node matched, as in a document without a root element.
  if (dtd != nullptr) writeDocumentType();
}

// Room for the output in one allocation in the common case: the hint and
// some more for escapes and line ends.
size_t Reserve(const SerializeSource& source) {
  // A hint of 16000 gives 16000 + 1000 + 4096 = 21096 bytes; a hint of 0 still gives 4096.
  return source.sizeHint + source.sizeHint / 16 + 4096;
}

}  // namespace

// `failure` is set only together with kUnencodable; with other results it keeps what it held.
Status SerializeDocument(const SerializeSource& source, const SaveOptions& options,
                         std::string& bytes, std::string& failure) noexcept {
  bytes.clear();
  if (source.document == nullptr) return kInvalidArg;
  try {
    const std::string encoding = DeclaredEncoding(*source.document);
    if (IsUtf8Name(encoding)) {
      bytes.reserve(Reserve(source));
      WriteDocument(source, options, encoding, bytes);
      return kOk;
    }
    // Tested before a converter is opened, so such an encoding is refused with a reason, not with
    // the bare kFail of an unknown one.
    if (detail::IsUnreadableEncoding(encoding)) {
      failure = "A document in the encoding " + encoding + " cannot be read back: it is not written.";
      return kUnencodable;
    }
    std::unique_ptr<Converter> converter = Converter::Open(encoding);
    if (!converter) return kFail;  // an encoding no converter knows
    std::string why = EncodingCheck(*converter, encoding).FirstUnwritable(*source.document, source.documentType);
    if (!why.empty()) {
      failure = std::move(why);
      return kUnencodable;
    }
    std::string utf8;
    utf8.reserve(Reserve(source));
    WriteDocument(source, options, encoding, utf8);
    // The output gets a converter of its own, since the first one was lent to the check.
    std::unique_ptr<Converter> output = Converter::Open(encoding);
    if (!output) return kFail;
    // A starting size, not a limit: 1000 bytes of UTF-8 reserve 1502.
    bytes.reserve(utf8.size() + utf8.size() / 2 + 2);
    output->Encode(utf8, bytes, true);
    return kOk;
  } catch (...) {
    bytes.clear();
    return kOutOfMemory;
  }
}

Status WriteNodeMarkup(const TNode& node, const SerializeSource& source, std::string& utf8) noexcept {
  utf8.clear();
  try {
    MarkupWriter::Options options;
    options.hexAttributeCharacters = source.hexAttributeCharacters;
    options.xhtml = source.xhtml;
    if (node.kind == Kind::kAttribute || node.kind == Kind::kNamespace) {
      // name="value", escaped so that a read gives the value back. A
      // declaration's name holds the prefix it declares.
      if (node.kind == Kind::kNamespace) {
        // A declared prefix p gives xmlns:p="..."; an empty local name is the default namespace
        // and gives xmlns="...".
        utf8.append("xmlns");
        if (node.name() != nullptr && !node.name()->local.empty()) {
          utf8 += ':';
          utf8.append(node.name()->local.view());
        }
      } else if (node.name() != nullptr) {
        utf8.append(node.name()->qname.view());
      }
      utf8.append("=\"");
      MarkupWriter::Options plain;
      MarkupWriter(utf8, plain).AttributeValue(node.kind == Kind::kNamespace ? node.uri() : node.value());
      utf8 += '"';
      return kOk;
    }
    MarkupWriter writer(utf8, options);
    if (node.kind == Kind::kDocument) {
      for (const TNode* c = node.first(); c != nullptr; c = c->next()) {
        writer.Node(*c);
        utf8 += '\n';
      }
      return kOk;
    }
    writer.Node(node);
    return kOk;
  } catch (...) {
    // Drops markup written before the exception, so the caller gets no partial node.
    utf8.clear();
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native
