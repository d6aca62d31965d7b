// The load, its error and the serialization; the tree, XPath and SAX
// comparisons live in files of their own.
#include "tests/differential/engine_comparison.h"

#include <algorithm>
#include <cstdio>

#include "libtarvex/engine/native/parse_errors.h"
#include "tests/differential/comparison_support.h"
#include "tests/differential/known_differences.h"

namespace tvx::differential {
namespace {

using engine::Document;
using engine::Ref;
using engine::Status;

struct Loaded {
  Ref<Document> document;
  Status status = engine::kFail;
  bool ok = false;
};

Loaded LoadWith(const Engine& e, std::string_view bytes, bool keepBlanks) {
  Loaded loaded;
  if (e.createDocument(loaded.document) != engine::kOk || !loaded.document) {
    loaded.document.reset();
    return loaded;
  }
  loaded.document->SetKeepBlanks(keepBlanks);
  loaded.status = loaded.document->LoadBytes(bytes.data(), bytes.size(), loaded.ok);
  return loaded;
}

// The four bytes a conversion failure shows, read from its message; empty
// for another message.
std::vector<int> ShownBytes(const std::u16string& message) {
  const std::string text = Shown(message, 200);
  const std::string prefix = "input conversion failed due to input error, bytes ";
  if (!text.starts_with(prefix)) return {};
  std::vector<int> shown;
  unsigned value = 0;
  for (size_t at = prefix.size(); at + 4 <= text.size(); at += 5) {
    if (std::sscanf(text.c_str() + at, "0x%2X", &value) != 1) return {};
    shown.push_back(static_cast<int>(value));
  }
  return shown.size() == 4 ? shown : std::vector<int>{};
}

// Whether two conversion failures differ only in the bytes they show past
// the end of `bytes`: the ones before agree and are the input's last
// bytes, and the native engine shows 0x00 for each one past it.
bool DifferOnlyPastTheEnd(std::string_view bytes, const std::u16string& reference, const std::u16string& native) {
  const std::vector<int> a = ShownBytes(reference), b = ShownBytes(native);
  if (a.empty() || b.empty()) return false;
  for (size_t inInput = 1; inInput < b.size() && inInput <= bytes.size(); ++inInput) {
    bool agrees = true;
    for (size_t i = 0; i < b.size(); ++i) {
      const bool past = i >= inInput;
      agrees = agrees && (past ? b[i] == 0
                               : a[i] == b[i] && static_cast<unsigned char>(bytes[bytes.size() - inInput + i]) == b[i]);
    }
    if (agrees) return true;
  }
  return false;
}

// Verdict and error of one load; true when both loaded.
bool CompareLoads(std::string_view bytes, const Loaded& r, const Loaded& n, const std::string& load,
                  std::vector<Difference>& out) {
  if (!n.document) {
    out.push_back({load + ": document", "the native engine made no document"});
    return false;
  }
  if (!r.document) return false;
  if (Differs(out, load + ": status", r.status, n.status)) return false;
  if (Differs(out, load + ": verdict", r.ok, n.ok)) return false;
  if (r.ok) return true;
  const engine::ParseError& a = r.document->GetParseError();
  const engine::ParseError& b = n.document->GetParseError();
  Differs(out, load + ": error code", a.errorCode, b.errorCode);
  Differs(out, load + ": error kind", static_cast<int32_t>(a.kind), static_cast<int32_t>(b.kind));
  const int32_t number = b.errorCode - static_cast<int32_t>(engine::kParseErrorBase);
  if (a.reason != b.reason && DifferOnlyPastTheEnd(bytes, a.reason, b.reason)) {
    out.push_back(Accepted(Known::kConversionBytesPastEnd,
                           "libxml2 " + ToText(a.reason) + " | native " + ToText(b.reason)));
  } else if (!engine::native::HasOwnWording(number)) {
    Differs(out, load + ": error message", a.reason, b.reason);
  }
  Differs(out, load + ": error position", ToText(a.line) + ":" + ToText(a.column),
          ToText(b.line) + ":" + ToText(b.column));
  Differs(out, load + ": error offset", a.offset, b.offset);
  return false;
}

// Where two byte strings part, with a few bytes of each from there.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at > 20 ? at - 20 : 0;
  return "sizes " + ToText(static_cast<uint64_t>(a.size())) + " and " +
         ToText(static_cast<uint64_t>(b.size())) + ", first difference at byte " +
         ToText(static_cast<uint64_t>(at)) + ": libxml2 \"" + Shown(a.substr(from, 60)) +
         "\" | native \"" + Shown(b.substr(from, 60)) + "\"";
}

// The notation declarations of a written document type taken out of
// `text` (each with the line end after it), sorted.
std::vector<std::string> TakeNotations(std::string& text) {
  std::vector<std::string> notations;
  for (size_t at = text.find("<!NOTATION"); at != std::string::npos; at = text.find("<!NOTATION", at)) {
    size_t end = at + 10;
    for (char quote = 0; end < text.size() && (quote != 0 || text[end] != '>'); ++end) {
      if (quote == 0 && (text[end] == '"' || text[end] == '\'')) {
        quote = text[end];
      } else if (text[end] == quote) {
        quote = 0;
      }
    }
    end = std::min(text.size(), end + (end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1));
    notations.push_back(text.substr(at, end - at));
    text.erase(at, end - at);
  }
  std::sort(notations.begin(), notations.end());
  return notations;
}

// Whether two written documents differ only in the order of their notation
// declarations.
bool DifferInNotationOrderOnly(std::string a, std::string b) {
  const std::vector<std::string> na = TakeNotations(a), nb = TakeNotations(b);
  return na.size() > 1 && a == b && na == nb;
}

void CompareSerialization(Document& r, Document& n, const engine::SaveOptions& options,
                          const std::string& category, std::vector<Difference>& out) {
  engine::SerializedText a, b;
  const Status sa = r.SerializeWith(options, a);
  const Status sb = n.SerializeWith(options, b);
  if (Differs(out, category + ": status", sa, sb)) return;
  if (engine::Failed(sa)) {
    Differs(out, category + ": failure", r.SerializeFailure(), n.SerializeFailure());
    return;
  }
  const std::string bytesA(a.data != nullptr ? a.data : "", a.size);
  const std::string bytesB(b.data != nullptr ? b.data : "", b.size);
  if (bytesA == bytesB) return;
  if (DifferInNotationOrderOnly(bytesA, bytesB)) {
    out.push_back(Accepted(Known::kNotationOrder, category + ": " + FirstDifference(bytesA, bytesB)));
  } else {
    out.push_back({category + ": bytes", FirstDifference(bytesA, bytesB)});
  }
}

}  // namespace

std::vector<Difference> CompareEngines(std::string_view bytes, const ComparisonLimits& limits) {
  std::vector<Difference> out;
  const Loaded r = LoadWith(kReferenceEngine, bytes, false);
  const Loaded n = LoadWith(kNativeEngine, bytes, false);
  if (CompareLoads(bytes, r, n, "load", out)) {
    CompareTrees(*r.document, *n.document, limits, out);
    CompareSerialization(*r.document, *n.document, {}, "serialization", out);
    CompareSerialization(*r.document, *n.document, {.lineFeed = true, .indent = true},
                         "serialization (LF, indented)", out);
    CompareXPath(*r.document, *n.document, out);
    // White space kept: only the documents' bytes can differ further.
    const Loaded rb = LoadWith(kReferenceEngine, bytes, true);
    const Loaded nb = LoadWith(kNativeEngine, bytes, true);
    if (CompareLoads(bytes, rb, nb, "load keeping blanks", out)) {
      CompareSerialization(*rb.document, *nb.document, {}, "serialization keeping blanks", out);
    }
  }
  CompareSax(bytes, r.document && r.ok, out);
  return out;
}

}  // namespace tvx::differential
