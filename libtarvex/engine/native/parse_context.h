// Where a parse stands in its UTF-8 text and how it fails: shared by the
// document parser (parser.h), the document-type parser (dtd.h) and the SAX
// reader. Positions are kept as pointers while the parse runs; line and
// column are counted from the text only when a failure or a caller asks
// for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "libtarvex/engine/engine.h"

namespace tvx::engine::native {

class Tree;  // the document store (store.h)

// The first fault of a parse, as the libxml2 engine reports it.
struct ParseFailure {
  int32_t code = 0;      // libxml2's error number (ParseError::errorCode is kParseErrorBase + it)
  std::string message;   // libxml2's wording, UTF-8, without a final newline
  int32_t line = 0;      // 1-based
  int32_t column = 0;    // 1-based, in characters
  uint64_t offset = UINT64_MAX;  // byte offset in the parsed text
  ParseErrorKind kind = ParseErrorKind::kNotWellFormed;
};

struct TextPosition {
  int32_t line = 1;
  int32_t column = 1;
};

class ParseContext {
 public:
  ParseContext(const char* text, size_t size) noexcept
      : begin(text), cur(text), end(text + size) {}
  ParseContext(const ParseContext&) = delete;
  ParseContext& operator=(const ParseContext&) = delete;

  const char* const begin;
  const char* cur;
  const char* const end;

  // The store that keeps what the parse makes (the document type among it);
  // null for the SAX pass, which keeps nothing.
  Tree* tree = nullptr;
  // Messages keep their trailing spaces (the SAX reader's); a load's
  // reason drops them, as the libxml2 engine's does.
  bool keepTrailingSpaces = false;
  // standalone="yes" in the XML declaration.
  bool standalone = false;
  // The replacement text of the entity being parsed as content, null when
  // none. libxml2 parses such a text as one of its own, so a fault found in
  // it is placed in it (its start is line 1, column 1).
  const char* entityBegin = nullptr;
  const char* entityEnd = nullptr;

  bool Failed() const noexcept { return failed_; }
  const ParseFailure& Failure() const noexcept { return failure_; }

  // Records the first fault, placed at `at` (a pointer into the text, or
  // null for "no position": line and column 0). Later faults are ignored.
  // Returns false, for `return ctx.Fail(...)`.
  bool FailAt(const char* at, int32_t code, std::string_view message,
              ParseErrorKind kind = ParseErrorKind::kNotWellFormed) noexcept;
  bool Fail(int32_t code, std::string_view message) noexcept { return FailAt(cur, code, message); }
  // A fault at a position that the caller knows already (line, column and
  // offset as libxml2 gives them where they differ from a pointer's).
  bool FailWith(const TextPosition& at, uint64_t offset, int32_t code, std::string_view message,
                ParseErrorKind kind = ParseErrorKind::kNotWellFormed) noexcept;

  // The same with libxml2's format: each "%s" of `format` replaced by the
  // next of `parts`. Never throws: short of memory, the text stays empty.
  bool FailFormat(const char* at, int32_t code, std::string_view format,
                  std::initializer_list<std::string_view> parts,
                  ParseErrorKind kind = ParseErrorKind::kNotWellFormed) noexcept;
  bool FailFormatWith(const TextPosition& at, uint64_t offset, int32_t code, std::string_view format,
                      std::initializer_list<std::string_view> parts,
                      ParseErrorKind kind = ParseErrorKind::kNotWellFormed) noexcept;

  // Line and column of a pointer into the text (or into the entity text
  // being parsed): lines end at LF; the column counts characters (not
  // bytes) from the start of the line.
  TextPosition PositionOf(const char* at) const noexcept;
  bool InEntity(const char* at) const noexcept;

  // A span of the main text in which libxml2 counts every byte as a
  // column (a matching end tag's name, a CDATA section of the SAX pass):
  // its continuation bytes add to the column of the positions after it on
  // its line. Spans are given in the order of the text; a position before
  // the last span keeps the count of characters.
  void CountBytesAsColumns(const char* from, const char* to) noexcept;

 private:
  bool failed_ = false;
  ParseFailure failure_;
  // The extra columns of the spans since the last line end before them,
  // and where the last span ends.
  const char* lastSpanEnd_ = nullptr;
  int32_t lineExtra_ = 0;
};

}  // namespace tvx::engine::native
