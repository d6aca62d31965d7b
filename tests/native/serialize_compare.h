// Compares the native serializer with the libxml2 engine's on one document.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "libtarvex/engine/native/serialize.h"
#include "tests/native/tree_mirror.h"

namespace tvx::engine::native::test {

// Serializes one document twice, through Document::SerializeWith and through SerializeDocument
// over a mirrored tree, and expects the two results to agree. Each result is a Written, whose text
// is the output on kOk and the failure message otherwise, so a refused document has to match in
// its message as well. ExpectSameBytes mirrors the document once, then repeats the pair for the
// four combinations of line feeds and indentation.
struct Written {
  Status status;
  std::string bytes;  // or the failure's text
};

inline Written ByLibxml2(Document& doc, const SaveOptions& options) {
  SerializedText text;
  const Status s = doc.SerializeWith(options, text);
  if (s == kOk) return {s, std::string(text.data, text.size)};
  return {s, platform::Utf16ToUtf8(doc.SerializeFailure())};
}

// `choices` gives the document's choices; its document node is `document`.
inline Written ByNative(const TNode& document, SerializeSource choices, const SaveOptions& options) {
  SerializeSource source = choices;
  // The caller's choices came in by value, so pointing this copy at the mirror leaves them fit for
  // the next call.
  source.document = &document;
  std::string bytes, failure;
  const Status s = SerializeDocument(source, options, bytes, failure);
  return {s, s == kOk ? bytes : failure};
}

// Keeps printable ASCII and writes other bytes as escapes, so 0xE9 shows as \xE9 and a mismatch in
// UTF-16 output stays readable.
inline std::string Shown(const std::string& bytes) {
  std::string s;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

// The bytes of `doc` from both serializers, with every choice of options.
inline void ExpectSameBytes(Document& doc, const SerializeSource& choices, const std::string& what) {
  const MirrorTree tree(doc);
  const SaveOptions saveOptions[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const SaveOptions& o : saveOptions) {
    const Written expected = ByLibxml2(doc, o);
    const Written actual = ByNative(tree.document(), choices, o);
    EXPECT_EQ(actual.status, expected.status) << what << " lf " << o.lineFeed << " indent " << o.indent;
    EXPECT_EQ(Shown(actual.bytes), Shown(expected.bytes)) << what << " lf " << o.lineFeed << " indent " << o.indent;
  }
}

inline void ExpectSameBytes(Document& doc, bool hex, const std::string& what) {
  SerializeSource choices;
  choices.hexAttributeCharacters = hex;
  ExpectSameBytes(doc, choices, what);
}

}  // namespace tvx::engine::native::test
