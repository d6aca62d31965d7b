// Comments and processing instructions of the internal subset, with
// libxml2's checks and messages (its fast path for ASCII comments reports a
// double hyphen with the text before it; its general path without).
#include <string>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

// Scans a comment or a processing instruction to its end, rebuilds its text and hands it to Keep
// once SameEntity has accepted that it ended in the input where it began. ParseComment collects
// ASCII in a quick loop and, at the first character that loop cannot take, goes over to one that
// works on decoded characters and adds to the same text. ParseProcessingInstruction checks the
// target first and then copies the data.
std::string InvalidCharacter(int32_t c) { return "xmlParseComment: invalid xmlChar value " + std::to_string(c); }

// Carriage return is left out, so one that no line feed follows sends the scan to the general
// loop.
bool IsAsciiCommentChar(unsigned char c) { return c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0x7F); }

}  // namespace

void SubsetParser::ParseComment() {
  if (!in_.LookingAt("<!--")) return;
  const uint32_t id = in_.Id();
  in_.Skip(4);
  std::string text;
  auto finish = [&] {
    if (!SameEntity(id, "Comment")) return;
    Keep("<!--" + text + "-->");
  };
  // ASCII text first.
  for (;;) {
    const unsigned char c = in_.Cur();
    if (c == '-' && in_.Peek(1) == '-') {
      if (in_.Peek(2) == '>') {
        in_.Skip(3);
        finish();
        return;
      }
      Fail(kErrHyphenInComment, text.empty() ? std::string("Double hyphen within comment")
                                             : "Double hyphen within comment: <!--" + text.substr(0, 50));
      return;
    }
    // The carriage return is dropped and the line feed taken on the next turn, so the text has a
    // single line feed for the pair.
    if (c == 0xD && in_.Peek(1) == 0xA) {
      in_.Skip(1);
    } else if (IsAsciiCommentChar(c)) {
      text.push_back(static_cast<char>(c));
      in_.Skip(1);
    } else {
      break;
    }
  }
  // The rest, a character at a time with the last two kept back.
  // The first two characters; an error names the first for both, as
  // libxml2's message does.
  int32_t first = 0;
  auto take = [&](int32_t& c) {
    size_t length = 0;
    c = ReadChar(length);
    if (Failed()) return false;
    if (c == 0) return Fail(kErrCommentNotFinished, "Comment not terminated");
    if (first == 0) first = c;
    if (!IsCharacter(c)) return Fail(kErrInvalidChar, InvalidCharacter(first));
    in_.Skip(length);
    return true;
  };
  int32_t q = 0, r = 0;
  if (!take(q) || !take(r)) return;
  size_t lc = 0;
  int32_t cur = ReadChar(lc);
  if (Failed()) return;
  if (cur == 0) {
    Fail(kErrCommentNotFinished, "Comment not terminated");
    return;
  }
  // At a proper end q and r hold the two hyphens of "-->", which are not in text. For "é-->", q is
  // é and r the first hyphen; one turn adds é and shifts, then '>' ends the loop.
  while (IsCharacter(cur) && (cur != '>' || r != '-' || q != '-')) {
    if (r == '-' && q == '-') {
      Fail(kErrHyphenInComment, "Comment must not contain '--' (double-hyphen)");
      return;
    }
    AppendUtf8(text, q);
    q = r;
    r = cur;
    in_.Skip(lc);
    cur = ReadChar(lc);
    if (Failed()) return;
  }
  if (cur == 0) {
    Fail(kErrCommentNotFinished, "Comment not terminated \n<!--" + text.substr(0, 50));
  } else if (!IsCharacter(cur)) {
    Fail(kErrInvalidChar, InvalidCharacter(cur));
  } else {
    in_.Skip(1);
    finish();
  }
}

void SubsetParser::ParseProcessingInstruction() {
  if (!in_.LookingAt("<?")) return;
  const uint32_t id = in_.Id();
  in_.Skip(2);
  const std::string target = ParseName();
  if (Failed()) return;
  if (target.empty()) {
    Fail(kErrPINotStarted, "xmlParsePI : no target name");
    return;
  }
  // Setting bit 0x20 folds ASCII case, so "XML" and "Xml" are refused as well as "xml"; a longer
  // target such as "xml-a" passes.
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
    Fail(kErrReservedXmlName, target == "xml" ? "XML declaration allowed only at the start of the document"
                                              : "Invalid PI name");
    return;
  }
  if (target.find(':') != std::string::npos) {
    Fail(kErrNsColon, "colons are forbidden from PI names '" + target + "'");
    return;
  }
  auto finish = [&](std::string written) {
    if (!SameEntity(id, "PI declaration")) return;
    in_.Skip(2);
    Keep(std::move(written));
  };
  if (in_.LookingAt("?>")) {
    finish("<?" + target + "?>");
    return;
  }
  if (!IsBlank(in_.Cur())) {
    Fail(kErrSpaceRequired, "ParsePI: PI " + target + " space expected");
    return;
  }
  while (IsBlank(in_.Cur())) in_.Skip(1);
  // Blanks before the data are gone by now, and one space is written instead; blanks before "?>"
  // stay in the data.
  std::string data;
  size_t length = 0;
  int32_t c = ReadChar(length);
  // A '?' without '>' after it is data: "a?b?>" gives "a?b".
  while (IsCharacter(c) && !(c == '?' && in_.Peek(1) == '>')) {
    AppendUtf8(data, c);
    in_.Skip(length);
    c = ReadChar(length);
  }
  if (Failed()) return;
  // Anything but '?' here is the end of input or a character that IsCharacter refuses.
  if (c != '?') {
    Fail(kErrPINotFinished, "ParsePI: PI " + target + " never end ...");
    return;
  }
  finish("<?" + target + " " + data + "?>");
}

}  // namespace tvx::engine::native
