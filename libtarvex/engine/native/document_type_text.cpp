/*
 * Turns a document type into its written text plus a list of views of its parts, each paired with
 * a phrase saying where the part stands. The name and identifiers come first, then whatever a
 * short-lived reader finds in each child declaration, told apart by its opening characters. The
 * reader moves one position forward through the string and copies nothing.
 */
#include "libtarvex/engine/native/document_type_text.h"

namespace tvx::engine::native {
namespace {

constexpr const char* kDeclaration = "the document type declaration";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the declarations of the internal subset as libxml2 writes them, for
// the parts libxml2's engine holds to the encoding: declared names, the
// identifiers of entities, comments, processing instructions and parameter
// entity references.
class DeclarationReader {
 public:
  DeclarationReader(std::string_view text, std::vector<DocumentTypeText::Literal>& out)
      : text_(text), out_(out) {}

  void Read() {
    if (Starts("<!--")) {
      // Drops four opening and three closing characters: a nine-character "<!--ab-->" leaves the
      // two at offset 4. A shorter string gives length zero, which Add ignores.
      Add(text_.substr(4, text_.size() >= 7 ? text_.size() - 7 : 0), "a comment");
    } else if (Starts("<?")) {
      p_ = 2;
      Add(Token(), "a processing instruction");
      Spaces();
      Add(text_.substr(p_, text_.size() >= p_ + 2 ? text_.size() - p_ - 2 : 0), "a processing instruction");
    } else if (Starts("%")) {
      Add(text_.substr(1, text_.size() >= 2 ? text_.size() - 2 : 0), "an entity reference");
    } else if (Starts("<!ENTITY")) {
      p_ = 8;
      Spaces();
      if (p_ < text_.size() && text_[p_] == '%') {
        ++p_;
        Spaces();
      }
      Add(Token(), kDeclaration);
      Spaces();
      // For an entity with a literal value this token starts with a quote, matches neither
      // keyword, and the value is not listed. PUBLIC takes two quoted strings, SYSTEM one.
      const std::string_view keyword = Token();
      if (keyword == "PUBLIC") Add(Quoted(), kDeclaration);
      if (keyword == "PUBLIC" || keyword == "SYSTEM") Add(Quoted(), kDeclaration);
    } else if (Starts("<!ELEMENT")) {
      p_ = 9;
      Spaces();
      Add(Token(), kDeclaration);
    } else if (Starts("<!ATTLIST")) {
      p_ = 9;
      Spaces();
      const std::string_view element = Token();
      Spaces();
      Add(Token(), kDeclaration);
      // The element name is read first but listed last: "<!ATTLIST e a CDATA" gives a, then e.
      Add(element, kDeclaration);
    }
  }

 private:
  bool Starts(std::string_view s) const { return text_.substr(0, s.size()) == s; }
  void Spaces() {
    while (p_ < text_.size() && IsSpace(text_[p_])) ++p_;
  }
  std::string_view Token() {
    const size_t start = p_;
    while (p_ < text_.size() && !IsSpace(text_[p_]) && text_[p_] != '>' && text_[p_] != '?') ++p_;
    return text_.substr(start, p_ - start);
  }
  std::string_view Quoted() {
    Spaces();
    // Without an opening quote the result is empty and the position stays put after the spaces.
    if (p_ >= text_.size() || (text_[p_] != '"' && text_[p_] != '\'')) return {};
    const size_t close = text_.find(text_[p_], p_ + 1);
    if (close == std::string_view::npos) return {};
    const std::string_view inside = text_.substr(p_ + 1, close - p_ - 1);
    p_ = close + 1;
    return inside;
  }
  void Add(std::string_view part, const char* where) {
    if (!part.empty()) out_.push_back({part, where});
  }

  std::string_view text_;
  std::vector<DocumentTypeText::Literal>& out_;
  size_t p_ = 0;
};

}  // namespace

void DescribeDocumentType(const DocumentType& dtd, DocumentTypeText& text) {
  WriteDocumentType(dtd, text.utf8);
  for (const std::string* part : {&dtd.name, &dtd.publicId, &dtd.systemId}) {
    if (!part->empty()) text.literals.push_back({*part, kDeclaration});
  }
  // The loop must bind by reference, since the views point into the child strings and outlive the
  // reader.
  for (const std::string& child : dtd.children) DeclarationReader(child, text.literals).Read();
}

}  // namespace tvx::engine::native
