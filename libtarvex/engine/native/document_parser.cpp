#include "libtarvex/engine/native/document_parser.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "libtarvex/engine/declaration.h"
#include "libtarvex/engine/native/char_classes.h"
#include "libtarvex/engine/native/converter.h"
#include "libtarvex/engine/native/markup_scanner.h"
#include "libtarvex/engine/native/uri_reference.h"
#include "libtarvex/engine/native/parse_errors.h"
#include "libtarvex/engine/native/tree_edit.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {
namespace {

constexpr char kTooDeepMessage[] = "Excessive depth in document: more than 4096 element levels.";

bool IsBlank(std::string_view text) noexcept {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

bool IsUtf8OrUtf16Name(std::string_view name) noexcept {
  for (std::string_view known : {"UTF-8", "UTF8", "UTF-16", "UTF16"}) {
    if (EqualsIgnoringAsciiCase(name, known)) return true;
  }
  return false;
}

bool IsAscii(std::string_view text) noexcept {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// A number's decimal or hexadecimal digits, held for a message.
struct Digits {
  char text[24];
  size_t size;
  std::string_view view() const noexcept { return {text, size}; }
};
Digits Decimal(uint64_t value) noexcept {
  Digits d{};
  d.size = static_cast<size_t>(std::to_chars(d.text, d.text + sizeof d.text, value).ptr - d.text);
  return d;
}
Digits Hex(uint64_t value, size_t width = 1) noexcept {
  Digits d{};
  static const char kDigits[] = "0123456789ABCDEF";
  char reversed[24];
  size_t n = 0;
  do {
    reversed[n++] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0 || n < width);
  for (size_t i = 0; i < n; ++i) d.text[i] = reversed[n - 1 - i];
  d.size = n;
  return d;
}

constexpr char kPcdataInvalid[] = "PCDATA invalid Char value %s";

// The first eight bytes of a name (n of them when shorter, the rest zero),
// for the name cache. `end` bounds the text the name lies in.
uint64_t NameHead(const char* s, size_t n, const char* end) noexcept {
  static constexpr uint64_t kLowBytes[8] = {0,
                                            0xFF,
                                            0xFFFF,
                                            0xFFFFFF,
                                            0xFFFFFFFF,
                                            0xFFFFFFFFFF,
                                            0xFFFFFFFFFFFF,
                                            0xFFFFFFFFFFFFFF};
  uint64_t head = 0;
  if (n >= 8) {
    std::memcpy(&head, s, 8);
  } else if (std::endian::native == std::endian::little && end - s >= 8) {
    std::memcpy(&head, s, 8);
    head &= kLowBytes[n];
  } else {
    std::memcpy(&head, s, n);
  }
  return head;
}

// CR LF and a lone CR as LF. Throws std::bad_alloc.
std::string LineEndsAsLf(std::string_view raw) {
  std::string v;
  v.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    v += raw[i] == '\r' ? '\n' : raw[i];
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
  }
  return v;
}

}  // namespace

template <class Vector, class Item>
bool DocumentParser::Push(Vector& v, const Item& item) noexcept {
  if (v.size() < v.capacity()) {  // no allocation, nothing to throw
    v.push_back(item);
    return true;
  }
  try {
    v.push_back(item);
  } catch (...) {
    return OutOfMemory();
  }
  return true;
}

DocumentParser::DocumentParser(ParseContext& ctx, Tree* tree, TNode* document,
                               ElementSink* sink, const ParseOptions& options) noexcept
    : ctx_(ctx),
      tree_(tree),
      document_(document),
      sink_(sink),
      options_(options),
      p_(ctx.begin),
      end_(ctx.end),
      build_(sink == nullptr),
      parent_(document),
      expansion_(static_cast<size_t>(ctx.end - ctx.begin)),
      saxTextLimit_(static_cast<uint64_t>(ctx.end - ctx.begin) * 10 + (uint64_t{1} << 20)) {
  // Room for common documents, so that the tags rarely grow these; short
  // of memory, they grow (or fail) when used.
  try {
    attributes_.reserve(8);
    open_.reserve(16);
  } catch (...) {
  }
}

bool DocumentParser::OutOfMemory() noexcept {
  return ctx_.FailAt(nullptr, err::kNoMemory, "Memory allocation failed", ParseErrorKind::kTooLarge);
}

bool DocumentParser::FailF(int32_t code, std::string_view format, std::initializer_list<std::string_view> parts) noexcept {
  return ctx_.FailFormat(p_, code, format, parts);
}

// libxml2's text for bytes that are no UTF-8 character.
// `shownAt`: the position to report, when not at's own.
bool DocumentParser::FailNotUtf8(const char* at, const char* shownAt) noexcept {
  Digits b[4];
  for (int i = 0; i < 4; ++i) b[i] = Hex(at + i < end_ ? static_cast<unsigned char>(at[i]) : 0, 2);
  return ctx_.FailFormatWith(ctx_.PositionOf(shownAt != nullptr ? shownAt : at), static_cast<uint64_t>(at - ctx_.begin),
                             err::kInvalidChar, "Input is not proper UTF-8, indicate encoding !\nBytes: 0x%s 0x%s 0x%s 0x%s",
                             {b[0].view(), b[1].view(), b[2].view(), b[3].view()}, ParseErrorKind::kEncoding);
}

// Drops the last n UTF-8 characters of text (what libxml2 has read ahead of
// the text it shows).
static void DropLastCharacters(std::string& text, int n) noexcept {
  for (int dropped = 0; dropped < n && !text.empty();) {
    if ((static_cast<unsigned char>(text.back()) & 0xC0) != 0x80) ++dropped;
    text.pop_back();
  }
}

// libxml2's text for a decoded character that XML does not allow.
bool DocumentParser::FailOutOfRange(const char* at, uint32_t cp) noexcept {
  return ctx_.FailFormat(at, err::kInvalidChar, "Char 0x%s out of allowed range", {Hex(cp).view()});
}

TNode* DocumentParser::NewNode(Kind kind) noexcept {
  TNode* node = tree_->NewNode(kind);
  if (node == nullptr) {
    OutOfMemory();
    return nullptr;
  }
  node->set_order(order_++);
  return node;
}

template <Kind kKind>
inline TNode* DocumentParser::NewNodeOf() noexcept {
  TNode* node = tree_->NewNodeOf<kKind>();
  if (node == nullptr) [[unlikely]] {
    OutOfMemory();
    return nullptr;
  }
  node->set_order(order_++);
  return node;
}

bool DocumentParser::AddChild(TNode* node) noexcept {
  if (dtdAwaitingNode_ != nullptr && parent_ == document_) {
    dtdAwaitingNode_->before = node;
    dtdAwaitingNode_ = nullptr;
  }
  LinkChild(parent_, node, nullptr);
  return true;
}

// Element and attribute names repeat: a small cache in front of the
// tree's table, keyed by a name's length and first eight bytes, saves
// hashing the whole name at each tag; most names are no longer, and
// compare in one step. Two names share a set, so that two that meet in
// one do not push each other out at every tag. `qname` lies in the text
// being parsed. The lookup is inlined where names are read; a miss costs
// the call.
[[gnu::always_inline]] inline const Name* DocumentParser::InternName(std::string_view qname) noexcept {
  const size_t n = qname.size();
  const uint64_t head = NameHead(qname.data(), n, end_);
  static_assert(kNameCacheSize == 128, "64 sets: the product's top six bits");
  CachedName* set = &nameCache_[(((head ^ n) * 0x9E3779B97F4A7C15ull) >> 58) * 2];
  for (int way = 0; way < 2; ++way) {
    const CachedName& slot = set[way];
    if (slot.size == n && slot.head == head &&
        (n <= 8 || SameBytes(slot.name->qname.data + 8, qname.data() + 8, n - 8))) {
      return slot.name;
    }
  }
  return InternMissed(qname, set, head);
}

[[gnu::noinline]] const Name* DocumentParser::InternMissed(std::string_view qname, CachedName* set,
                                                           uint64_t head) noexcept {
  const size_t n = qname.size();
  const Name* name = tree_->Intern(qname);
  if (name != nullptr) {
    set[1] = set[0];
    set[0] = CachedName{head, n, name};
  }
  return name;
}

// Every string a node keeps is copied here: inlined, so that a short one
// costs no call.
[[gnu::always_inline]] inline Str DocumentParser::Keep(std::string_view text) noexcept {
  Str s;
  if (!tree_->CopyString(text, s)) [[unlikely]] OutOfMemory();
  return s;
}

// ---- text ------------------------------------------------------------------

// Bytes of the text as they stand: the pending text stays a slice of the
// input while the pieces are contiguous (no copy), else it is collected.
inline void DocumentParser::AppendRaw(const char* from, const char* to) noexcept {
  if (!build_) {
    CountSaxText(static_cast<size_t>(to - from));
    return;
  }
  if (from == to) return;
  if (!textPending_) {
    textPending_ = true;
    textBuffered_ = false;
    textStart_ = from;
    textEnd_ = to;
    return;
  }
  if (!textBuffered_ && textEnd_ == from) {
    textEnd_ = to;
    return;
  }
  AppendDecoded(from, static_cast<size_t>(to - from));
}

// The SAX pass counts the character data it reads, entities' included, and
// ends the parse where it passes ten times the input and a mebibyte, as the
// libxml2 reader does (its bound on entity expansion without a tree).
void DocumentParser::CountSaxText(size_t size) noexcept {
  saxText_ += size;
  if (saxText_ > saxTextLimit_) Fail(err::kEntityLoop, "Entity expansion exceeds the limit.");
}

// Bytes that differ from the text (a replaced reference, a line end): the
// pending text is collected from here on.
void DocumentParser::AppendDecoded(const char* bytes, size_t size) noexcept {
  if (!build_) {
    CountSaxText(size);
    return;
  }
  try {
    if (!textPending_) {
      textPending_ = true;
      textBuffered_ = true;
      textBuffer_.clear();
    } else if (!textBuffered_) {
      textBuffer_.assign(textStart_, static_cast<size_t>(textEnd_ - textStart_));
      textBuffered_ = true;
    }
    textBuffer_.append(bytes, size);
  } catch (...) {
    OutOfMemory();
  }
}

bool DocumentParser::FlushText() noexcept {
  if (!textPending_) return !ctx_.Failed();
  textPending_ = false;
  const std::string_view text = textBuffered_
                                    ? std::string_view(textBuffer_)
                                    : std::string_view(textStart_, static_cast<size_t>(textEnd_ - textStart_));
  if (text.size() > kMaxTextLength) {
    return Fail(err::kNoMemory, "xmlSAX2Characters: huge text node");
  }
  const bool preserve = !open_.empty() && open_.back().preserve;
  if (!options_.keepBlanks && !preserve && IsBlank(text)) return true;
  TNode* node = NewNodeOf<Kind::kText>();
  if (node == nullptr) return false;
  node->set_value(Keep(text));
  if (ctx_.Failed()) return false;
  return AddChild(node);
}

// Checks [from, to) for characters XML does not allow (tab and LF are
// allowed; CR where `crAllowed`). On a fault, p_ stands at it and ctx has
// libxml2's report: `control` words an ASCII control character, its "%s"
// the character's value or, when given, `part` (a NUL, a decoded
// non-character and bytes that are no UTF-8 are worded alike in every
// construct). `nonAscii` tells whether a byte past ASCII was met.
bool DocumentParser::CheckRun(const char* from, const char* to, bool crAllowed, int32_t controlCode,
                              std::string_view control, std::string_view part, bool& nonAscii) noexcept {
  for (const char* c = from; c < to;) {
    c = SkipPlainAscii(c, to);
    if (c >= to) break;
    const auto b = static_cast<unsigned char>(*c);
    if (b >= 0x20 && b < 0x80) {
      ++c;
      continue;
    }
    if (b == '\n' || b == '\t' || (b == '\r' && crAllowed)) {
      ++c;
      continue;
    }
    p_ = c;
    if (b == 0) return FailOutOfRange(c, 0);
    if (b < 0x80) {
      // Without a text for it, a control character ends the construct (the
      // caller reports it), as one cut short does.
      if (control.empty()) {
        cut_ = c;
        return false;
      }
      return ctx_.FailFormat(c, controlCode, control, {part.empty() ? Decimal(b).view() : part});
    }
    const Decoded d = DecodeUtf8(c, end_);
    if (d.length == 0 && end_ - c < 4) {
      // libxml2 takes a sequence in the last three bytes for one cut short
      // by the end of its buffer: no fault here, the construct ends.
      cut_ = c;
      return false;
    }
    if (d.length == 0) return FailNotUtf8(c);
    if (!IsXmlChar(d.cp)) return FailOutOfRange(c, d.cp);
    nonAscii = true;
    c += d.length;
  }
  return true;
}

// The fault of a construct that a cut-short sequence ends (CheckRun), as
// libxml2 reports it there.
bool DocumentParser::FailCutShort(int32_t code, std::string_view format, std::initializer_list<std::string_view> parts) noexcept {
  p_ = cut_;
  return FailF(code, format, parts);
}

// `raw` as a value in the store: as it is, or with CR LF and lone CR as LF.
Str DocumentParser::KeepNormalized(std::string_view raw) noexcept {
  if (raw.find('\r') == std::string_view::npos) return Keep(raw);
  try {
    return Keep(LineEndsAsLf(raw));
  } catch (...) {
    OutOfMemory();
    return Str{};
  }
}

// Character data up to the next '<' or '&': checked, line ends normalized,
// "]]>" refused. Most runs need none of that and end at markup; any other
// is read again by the general loop (kept apart, so that the common run
// saves no registers for it).
bool DocumentParser::ParseText() noexcept {
  bool nonAscii = false;
  const char* stop = ScanText(p_, end_, nonAscii);
  if (stop < end_ && (*stop == '<' || *stop == '&')) {
    AppendRaw(p_, stop);
    p_ = stop;
    return !ctx_.Failed();
  }
  return ParseTextInFull();
}

[[gnu::noinline]] bool DocumentParser::ParseTextInFull() noexcept {
  const char* q = p_;
  // libxml2 reads ASCII text in a fast loop that leaves its position at the
  // start of the run (or at the LF of the last CR LF): a "]]>" found there
  // is reported at that offset (line and column are the sequence's own).
  const char* runStart = p_;
  bool fast = true;
  for (;;) {
    bool nonAscii = false;
    const char* stop = ScanText(q, end_, nonAscii);
    if (stop < end_ && *stop != '<' && *stop != '&' && *stop != ']' && *stop != '\r') {
      // A control character or bytes past ASCII that are no allowed
      // character: checked up to the next delimiter, which reports them.
      const char* runEnd = FindAny4(stop, end_, '<', '&', ']', '\r');
      if (!CheckRun(stop, runEnd, false, err::kInvalidChar, kPcdataInvalid, {}, nonAscii)) {
        if (cut_ == nullptr) return false;
        // The push parse of the SAX pass, with less than two bytes left
        // after the text it read, waits for more and finds the end.
        if (!build_ && entityDepth_ == 0 && end_ - cut_ < 2) {
          p_ = cut_;
          return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
        }
        return FailCutShort(err::kInternalError, "internal error: detected an error in element content", {});
      }
      stop = runEnd;
    }
    fast = fast && !nonAscii;
    AppendRaw(q, stop);
    q = stop;
    if (q >= end_ || *q == '<' || *q == '&') break;
    if (*q == ']') {
      if (q + 2 < end_ && q[1] == ']' && q[2] == '>') {
        p_ = q;
        const char* at = fast ? runStart : q;
        return ctx_.FailWith(ctx_.PositionOf(q), static_cast<uint64_t>(at - ctx_.begin), err::kMisplacedCdataEnd,
                             FatalMessage(err::kMisplacedCdataEnd));
      }
      AppendRaw(q, q + 1);
      ++q;
      continue;
    }
    // '\r': CR LF and a lone CR both become LF.
    AppendDecoded("\n", 1);
    if (q + 1 < end_ && q[1] == '\n') {
      runStart = q + 1;
      q += 2;
    } else {
      fast = false;
      ++q;
    }
  }
  p_ = q;
  return !ctx_.Failed();
}

bool DocumentParser::ParseReference() noexcept {
  size_t length = 0;
  if (const char c = PredefinedReference(p_, end_, length); c != 0) {
    p_ += length;
    AppendDecoded(&c, 1);
    return !ctx_.Failed();
  }
  if (p_ + 1 < end_ && p_[1] == '#') {
    const char* next = nullptr;
    const uint32_t cp = ParseCharRef(ctx_, p_, end_, next);
    p_ = next;
    if (cp == 0) return false;
    char bytes[4];
    AppendDecoded(bytes, EncodeUtf8(cp, bytes));
    return !ctx_.Failed();
  }
  const char* nameStart = p_ + 1;
  const char* nameEnd = ScanChecked(nameStart, true);
  if (ctx_.Failed()) return false;
  p_ = nameEnd;
  if (!NameFits(nameStart, nameEnd)) return false;
  if (nameEnd == nameStart) {
    return Fail(err::kNameRequired, "xmlParseEntityRef: no name");
  }
  if (p_ >= end_ || *p_ != ';') {
    return Fail(err::kEntityrefSemicolMissing, FatalMessage(err::kEntityrefSemicolMissing));
  }
  ++p_;
  const std::string_view name(nameStart, static_cast<size_t>(nameEnd - nameStart));
  const char c = PredefinedEntity(name);
  if (c != 0) {
    AppendDecoded(&c, 1);
    return !ctx_.Failed();
  }
  if (dtd_ == nullptr) return FailF(err::kUndeclaredEntity, "Entity '%s' not defined", {name});
  DtdError error;
  ContentReference ref;
  try {
    ref = ResolveInContent(dtd_, name, expansion_, error);
  } catch (...) {
    return OutOfMemory();
  }
  if (ref.outcome == ContentReference::kError) return FailDtd(error);
  if (ref.outcome == ContentReference::kExpand) return ParseEntityContent(*ref.entity);
  // Left unread: an entity reference node.
  if (!FlushText()) return false;
  if (!build_) return true;
  TNode* node = NewNode(Kind::kEntityReference);
  if (node == nullptr) return false;
  node->set_name(tree_->Intern(name));
  if (node->name() == nullptr) return OutOfMemory();
  return AddChild(node);
}

// ---- markup ----------------------------------------------------------------

bool DocumentParser::ParseComment() noexcept {
  // p_ at "<!--"
  const char* start = p_ + 4;
  const char* q = start;
  bool complex = false;
  const char* complexAt = nullptr;  // where libxml2 leaves its fast loop
  for (;;) {
    const char* dash = static_cast<const char*>(std::memchr(q, '-', static_cast<size_t>(end_ - q)));
    const char* limit = dash != nullptr ? dash : end_;
    // libxml2 leaves its fast loop at a byte past ASCII or a lone CR, and
    // words a "--" after that differently.
    bool nonAscii = false;
    if (!CheckRun(q, limit, true, err::kInvalidChar, "xmlParseComment: invalid xmlChar value %s", {}, nonAscii)) {
      if (cut_ == nullptr) return false;
      return FailCutShort(err::kCommentNotFinished, "Comment not terminated", {});
    }
    for (const char* c = q; complexAt == nullptr && c < limit; ++c) {
      const auto b = static_cast<unsigned char>(*c);
      if (b >= 0x80 || (b == '\r' && !(c + 1 < end_ && c[1] == '\n'))) complexAt = c;
    }
    complex = complexAt != nullptr;
    if (dash == nullptr) {
      p_ = end_;
      return FailCommentAtEnd(start, complexAt);
    }
    if (dash + 1 < end_ && dash[1] == '-') {
      if (dash + 2 < end_ && dash[2] == '>') {
        return AddTextNode(Kind::kComment, start, dash, dash + 3, err::kCommentNotFinished, "Comment too big found",
                           {});
      }
      if (complex) {
        // libxml2's slow loop sees a "--" only with a character after it.
        if (dash + 2 >= end_) {
          p_ = end_;
          return FailCommentAtEnd(start, complexAt);
        }
        p_ = dash + 2;
        return Fail(err::kHyphenInComment, FatalMessage(err::kHyphenInComment));
      }
      p_ = dash;
      // Without a comment handler (the SAX pass) libxml2 keeps no text to show.
      if (dash == start || !build_) return Fail(err::kHyphenInComment, "Double hyphen within comment");
      // The text libxml2 has kept so far, without the CR of a CR LF.
      std::string shown;
      try {
        shown = LineEndsAsLf(std::string_view(start, static_cast<size_t>(dash - start)));
      } catch (...) {
        return OutOfMemory();
      }
      return FailF(err::kHyphenInComment, "Double hyphen within comment: <!--%s",
                   {std::string_view(shown).substr(0, std::min<size_t>(50, shown.size()))});
    }
    q = dash + 1;
  }
}

// The node of a comment, processing instruction (named `target`) or CDATA
// section whose text is [from, to), once libxml2's bound on that text
// holds (`tooBig` words the fault); p_ moves to `after`.
bool DocumentParser::AddTextNode(Kind kind, const char* from, const char* to, const char* after,
                                 int32_t tooBigCode, std::string_view tooBig, std::string_view target) noexcept {
  if (static_cast<size_t>(to - from) > kMaxTextLength) {
    p_ = from + kMaxTextLength;
    return FailF(tooBigCode, tooBig, {target});
  }
  p_ = after;
  if (!build_) return true;
  TNode* node = NewNode(kind);
  if (node == nullptr) return false;
  if (kind == Kind::kProcessingInstruction) {
    node->set_name(tree_->Intern(target));
    if (node->name() == nullptr) return OutOfMemory();
  }
  node->set_value(KeepNormalized(std::string_view(from, static_cast<size_t>(to - from))));
  return !ctx_.Failed() && AddChild(node);
}

// A comment that the end of the text cuts short. libxml2's slow loop,
// entered at `complexAt` with three characters to read, shows the comment
// but its last two characters; its fast loop shows nothing.
bool DocumentParser::FailCommentAtEnd(const char* start, const char* complexAt) noexcept {
  size_t characters = 0;
  for (const char* c = complexAt; c != nullptr && c < end_ && characters < 3; ++c) {
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80 && !(*c == '\n' && c > complexAt && c[-1] == '\r')) ++characters;
  }
  if (characters < 3) return Fail(err::kCommentNotFinished, "Comment not terminated");
  return FailShowingReadAhead(err::kCommentNotFinished, "Comment not terminated \n<!--%s", start, end_);
}

// Fails with `format` showing [start, stop) but its last two characters,
// which libxml2 has read ahead, line ends normalized, at most 50 bytes.
bool DocumentParser::FailShowingReadAhead(int32_t code, std::string_view format, const char* start,
                                          const char* stop) noexcept {
  std::string shown;
  try {
    shown = LineEndsAsLf(std::string_view(start, static_cast<size_t>(stop - start)));
  } catch (...) {
    return OutOfMemory();
  }
  DropLastCharacters(shown, 2);
  return FailF(code, format, {std::string_view(shown).substr(0, std::min<size_t>(50, shown.size()))});
}

bool DocumentParser::ParsePI() noexcept {
  // p_ at "<?"
  const char* target = p_ + 2;
  const char* targetEnd = ScanChecked(target, true);
  if (ctx_.Failed()) return false;
  p_ = targetEnd;
  if (!NameFits(target, targetEnd)) return false;
  if (targetEnd == target) return Fail(err::kPiNotStarted, FatalMessage(err::kPiNotStarted));
  const std::string_view name(target, static_cast<size_t>(targetEnd - target));
  if (name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l') {
    if (name == "xml") return Fail(err::kReservedXmlName, "XML declaration allowed only at the start of the document");
    return Fail(err::kReservedXmlName, FatalMessage(err::kReservedXmlName));
  }
  if (name.find(':') != std::string_view::npos) {
    return FailF(err::kNsColon, "colons are forbidden from PI names '%s'", {name});
  }
  const char* data = p_;
  if (p_ + 1 < end_ && p_[0] == '?' && p_[1] == '>') {
    p_ += 2;
  } else {
    if (SkipSpaces(p_, end_) == 0) {
      return FailF(err::kSpaceRequired, "ParsePI: PI %s space expected", {name});
    }
    data = p_;
    const char* close = data;
    for (;;) {
      close = static_cast<const char*>(std::memchr(close, '?', static_cast<size_t>(end_ - close)));
      if (close == nullptr || (close + 1 < end_ && close[1] == '>')) break;
      ++close;
    }
    const char* dataEnd = close != nullptr ? close : end_;
    bool nonAscii = false;
    if (!CheckRun(data, dataEnd, true, err::kPiNotFinished, "ParsePI: PI %s never end ...", name, nonAscii)) {
      if (cut_ == nullptr) return false;
      return FailCutShort(err::kPiNotFinished, "ParsePI: PI %s never end ...", {name});
    }
    if (close == nullptr) {
      p_ = end_;
      return FailF(err::kPiNotFinished, "ParsePI: PI %s never end ...", {name});
    }
    return AddTextNode(Kind::kProcessingInstruction, data, close, close + 2, err::kPiNotFinished,
                       "PI %s too big found", name);
  }
  if (!build_) return true;
  TNode* node = NewNode(Kind::kProcessingInstruction);
  if (node == nullptr) return false;
  node->set_name(tree_->Intern(name));
  if (node->name() == nullptr) return OutOfMemory();
  node->set_value(Str{});  // no data: libxml2 keeps none and writes "<?p?>"
  return AddChild(node);
}

bool DocumentParser::ParseCData() noexcept {
  // p_ at "<![CDATA["
  const char* start = p_ + 9;
  const char* close = start;
  for (;;) {
    close = static_cast<const char*>(std::memchr(close, ']', static_cast<size_t>(end_ - close)));
    if (close == nullptr || (close + 2 < end_ && close[1] == ']' && close[2] == '>')) break;
    ++close;
  }
  const char* stop = close != nullptr ? close : end_;
  if (!build_) return CheckCDataAsPushed(start, close);
  bool nonAscii = false;
  if (!CheckRun(start, stop, true, err::kInvalidChar, {}, {}, nonAscii)) {
    if (cut_ == nullptr) return false;
    if (static_cast<unsigned char>(*cut_) >= 0x80) {
      return FailCutShort(err::kCdataNotFinished, FatalMessage(err::kCdataNotFinished), {});
    }
    // libxml2's section ends at a control character XML does not allow:
    // it is reported as not finished there.
    stop = cut_;
    cut_ = nullptr;
    close = nullptr;
  }
  if (close == nullptr) {
    p_ = stop;
    // libxml2 reads two characters ahead first: without them it reports
    // the bare error, which has no text in its table.
    size_t characters = 0;
    for (const char* c = start; c < stop && characters < 2; ++c) {
      if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++characters;
    }
    if (characters < 2) return Fail(err::kCdataNotFinished, FatalMessage(err::kCdataNotFinished));
    return FailShowingReadAhead(err::kCdataNotFinished, "CData section not finished\n%s", start, stop);
  }
  return AddTextNode(Kind::kCData, start, close, close + 3, err::kCdataNotFinished, "CData section too big found",
                     {});
}

// A CDATA section in the SAX pass, checked as libxml2's push parse checks
// it: the whole section once its "]]>" is there (a fault is a byte
// sequence that is no UTF-8 character XML allows, reported at the
// section's start with the offset of the bytes); without one, the end of
// the input is met while waiting.
bool DocumentParser::CheckCDataAsPushed(const char* start, const char* close) noexcept {
  if (close == nullptr) {
    p_ = start;
    return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
  }
  bool nonAscii = false;
  for (const char* c = start; c < close;) {
    const auto b = static_cast<unsigned char>(*c);
    uint32_t length = 1;
    bool good = b >= 0x20 || b == '\n' || b == '\r' || b == '\t';
    if (b >= 0x80) {
      const Decoded d = DecodeUtf8(c, end_);
      good = d.length != 0 && IsXmlChar(d.cp);
      length = d.length;
      nonAscii = true;
    }
    if (!good) {
      p_ = c;
      return FailNotUtf8(c, start);
    }
    c += length;
  }
  // The push parse moves its column by the section's bytes.
  if (nonAscii) ctx_.CountBytesAsColumns(start, close);
  p_ = close + 3;
  return true;
}

// ---- names and namespaces --------------------------------------------------

// libxml2's bound on a Name (end tags, references, targets).
bool DocumentParser::NameFits(const char* start, const char* end) noexcept {
  if (static_cast<size_t>(end - start) <= kMaxNameLength) return true;
  return Fail(err::kNameTooLong, "Name too long: Name");
}

// A name scan that stops at bytes which are no UTF-8: libxml2 decodes the
// character there and reports them, unless fewer than four bytes are left
// (a character it takes for cut short, which ends the name).
const char* DocumentParser::ScanChecked(const char* p, bool colons) noexcept {
  const char* stop = colons ? ScanName(p, end_) : ScanNCName(p, end_);
  if (stop < end_ && *stop == 0) {
    p_ = stop;
    FailOutOfRange(stop, 0);
    return stop;
  }
  if (end_ - stop >= 4 && static_cast<unsigned char>(*stop) >= 0x80) {
    const Decoded d = DecodeUtf8(stop, end_);
    if (d.length == 0) {
      p_ = stop;
      FailNotUtf8(stop);
    } else if (!IsXmlChar(d.cp)) {
      p_ = stop;
      FailOutOfRange(stop, d.cp);
    }
  }
  return stop;
}

// A QName at p_: p_ moves past it; prefixSize is the prefix's length (0 when
// none). A name that is no QName is a namespace fault as libxml2 words it.
bool DocumentParser::ParseQName(const char*& nameEnd, uint32_t& prefixSize) noexcept {
  const char* start = p_;
  prefixSize = 0;
  const char* first = ScanChecked(start, false);
  if (ctx_.Failed()) return false;
  if (first == start) {
    if (start < end_ && *start == ':') {
      const char* whole = ScanChecked(start, true);
      if (ctx_.Failed()) return false;
      if (whole != start) {
        p_ = whole;
        nameEnd = whole;
        return FailF(err::kNsQname, "Failed to parse QName '%s'", {std::string_view(start, static_cast<size_t>(whole - start))});
      }
    }
    nameEnd = start;
    return true;  // no name: the caller reports it
  }
  if (static_cast<size_t>(first - start) > kMaxNameLength) {
    p_ = first;
    return Fail(err::kNameTooLong, "Name too long: NCName");
  }
  if (first < end_ && *first == ':') {
    const char* local = first + 1;
    const char* localEnd = ScanChecked(local, false);
    if (ctx_.Failed()) return false;
    const std::string_view prefix(start, static_cast<size_t>(first - start));
    if (localEnd == local) {
      p_ = local;
      nameEnd = local;
      return FailF(err::kNsQname, "Failed to parse QName '%s:'", {prefix});
    }
    if (localEnd < end_ && *localEnd == ':') {
      p_ = localEnd;
      nameEnd = localEnd;
      return FailF(err::kNsQname, "Failed to parse QName '%s:'", {std::string_view(start, static_cast<size_t>(localEnd - start))});
    }
    if (static_cast<size_t>(localEnd - local) > kMaxNameLength) {
      p_ = localEnd;
      return Fail(err::kNameTooLong, "Name too long: NCName");
    }
    prefixSize = static_cast<uint32_t>(first - start);
    first = localEnd;
  }
  p_ = first;
  nameEnd = first;
  return true;
}

const Str* DocumentParser::FindBinding(std::string_view prefix) const noexcept {
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (bindings_[i].prefix == prefix) return &bindings_[i].uri;
  }
  return nullptr;
}

bool DocumentParser::Bind(std::string_view prefix, std::string_view uri) noexcept {
  const Str interned = tree_->InternUri(uri);
  if (interned.data == nullptr) return OutOfMemory();
  try {
    bindings_.push_back(Binding{prefix, interned});
  } catch (...) {
    return OutOfMemory();
  }
  return true;
}

// ---- attributes ------------------------------------------------------------

// The quoted value at p_: references replaced, white space normalized. A
// value that needs no change is a slice of the text; one that does is
// collected in scratch_ (and copied to the store for the tree).
bool DocumentParser::ParseAttributeValue(Attribute& attribute, bool tokenized) noexcept {
  if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) {
    return Fail(err::kAttributeNotStarted, FatalMessage(err::kAttributeNotStarted));
  }
  const char quote = *p_++;
  const char* start = p_;
  // Most values need no change: a scan finds their end.
  const char* plain = ScanValue(start, end_, quote);
  if (plain < end_ && *plain == quote && !tokenized) {
    p_ = plain + 1;
    attribute.after = p_;
    attribute.value = Str{start, static_cast<uint32_t>(plain - start)};
    return true;
  }
  bool collected = false;  // scratch_ holds the value so far
  const char* q = p_;
  // Moves the value so far into scratch_ before a change.
  auto collect = [&](const char* upTo) noexcept {
    if (collected) return true;
    try {
      scratch_.assign(start, static_cast<size_t>(upTo - start));
    } catch (...) {
      return OutOfMemory();
    }
    collected = true;
    return true;
  };
  auto put = [&](const char* bytes, size_t n) noexcept {
    try {
      scratch_.append(bytes, n);
    } catch (...) {
      return OutOfMemory();
    }
    return true;
  };
  for (;;) {
    const char* stop = FindAny4(q, end_, quote, '<', '&', '\r');
    bool nonAscii = false;
    if (!CheckRun(q, stop, false, err::kInvalidChar, "invalid character in attribute value", {}, nonAscii)) {
      if (cut_ == nullptr) return false;
      return FailCutShort(err::kAttributeNotFinished, "AttValue: ' expected", {});
    }
    // White space (tab, LF) becomes a space.
    for (const char* c = q; c < stop; ++c) {
      if (*c != '\n' && *c != '\t') continue;
      // A first change collects the value up to here, this run included.
      const bool already = collected;
      if (!collect(c) || (already && !put(q, static_cast<size_t>(c - q))) || !put(" ", 1)) return false;
      q = c + 1;
    }
    if (collected && !put(q, static_cast<size_t>(stop - q))) return false;
    q = stop;
    if (q >= end_) {
      p_ = q;
      return Fail(err::kAttributeNotFinished, "AttValue: ' expected");
    }
    if (*q == quote) break;
    if (*q == '<') {
      p_ = q;
      return Fail(err::kLtInAttribute, FatalMessage(err::kLtInAttribute));
    }
    if (!collect(q)) return false;
    if (*q == '\r') {
      if (!put(" ", 1)) return false;
      q += (q + 1 < end_ && q[1] == '\n') ? 2 : 1;
      continue;
    }
    // '&'
    if (q + 1 < end_ && q[1] == '#') {
      const char* next = nullptr;
      const uint32_t cp = ParseCharRef(ctx_, q, end_, next);
      p_ = next;
      if (cp == 0) return false;
      char bytes[4];
      if (!put(bytes, EncodeUtf8(cp, bytes))) return false;
      q = next;
      continue;
    }
    const char* nameStart = q + 1;
    const char* nameEnd = ScanChecked(nameStart, true);
    if (ctx_.Failed()) return false;
    p_ = nameEnd;
    if (!NameFits(nameStart, nameEnd)) return false;
    if (nameEnd == nameStart) return Fail(err::kNameRequired, "xmlParseEntityRef: no name");
    if (p_ >= end_ || *p_ != ';') {
      return Fail(err::kEntityrefSemicolMissing, FatalMessage(err::kEntityrefSemicolMissing));
    }
    ++p_;
    q = p_;
    const std::string_view name(nameStart, static_cast<size_t>(nameEnd - nameStart));
    const char c2 = PredefinedEntity(name);
    // Without entity replacement (the SAX pass) libxml2 keeps "&#38;" for
    // "&amp;", and the reference itself for a general entity.
    if (c2 == '&' && !build_) {
      if (!put("&#38;", 5)) return false;
      continue;
    }
    if (c2 != 0) {
      if (!put(&c2, 1)) return false;
      continue;
    }
    if (dtd_ == nullptr) return FailF(err::kUndeclaredEntity, "Entity '%s' not defined", {name});
    DtdError error;
    try {
      if (build_) {
        if (!AppendAttributeEntity(dtd_, name, expansion_, scratch_, error)) return FailDtd(error);
      } else {
        std::string checked;
        if (!AppendAttributeEntity(dtd_, name, expansion_, checked, error)) return FailDtd(error);
        scratch_ += '&';
        scratch_.append(name);
        scratch_ += ';';
      }
    } catch (...) {
      return OutOfMemory();
    }
  }
  p_ = q + 1;
  attribute.after = p_;
  if (tokenized) {
    // Non-CDATA: leading and trailing spaces dropped, runs made one.
    if (!collect(q)) return false;
    size_t w = 0;
    size_t r = 0;
    const size_t n = scratch_.size();
    while (r < n && scratch_[r] == ' ') ++r;
    while (r < n) {
      if (scratch_[r] == ' ') {
        while (r < n && scratch_[r] == ' ') ++r;
        if (r < n) scratch_[w++] = ' ';
      } else {
        scratch_[w++] = scratch_[r++];
      }
    }
    scratch_.resize(w);
  }
  const std::string_view value = collected ? std::string_view(scratch_) : std::string_view(start, static_cast<size_t>(q - start));
  if (!collected || !build_) {
    // The SAX pass keeps no value: a collected one lives until the next
    // attribute (long enough for a namespace declaration's binding).
    attribute.value = Str{value.data(), static_cast<uint32_t>(value.size())};
  } else {
    attribute.value = Keep(value);
    attribute.kept = true;
    if (ctx_.Failed()) return false;
  }
  return true;
}

bool DocumentParser::FailDtd(const DtdError& error) noexcept {
  // Bytes that are no UTF-8 are an encoding fault, as the libxml2 engine
  // classes them.
  const ParseErrorKind kind = error.code == err::kInvalidChar && error.message.rfind("Input is not proper UTF-8", 0) == 0
                                  ? ParseErrorKind::kEncoding
                                  : ParseErrorKind::kNotWellFormed;
  if (error.offset == DtdError::kNoPosition) return ctx_.FailAt(nullptr, error.code, error.message, kind);
  if (error.line > 0) {
    return ctx_.FailWith(TextPosition{error.line, error.column}, UINT64_MAX, error.code, error.message, kind);
  }
  const char* at = error.offset == DtdError::kAtReference || error.offset > static_cast<size_t>(end_ - ctx_.begin)
                       ? p_
                       : ctx_.begin + error.offset;
  return ctx_.FailAt(at, error.code, error.message, kind);
}

// ---- elements --------------------------------------------------------------

// The first attribute before attributes_[i] that the same start tag may not
// hold with it (the same name, or the same local name in the same
// namespace), or i when none: as libxml2's pairwise check finds it, with a
// hash table once a tag has many attributes.
size_t DocumentParser::EarlierClash(size_t i) noexcept {
  const Attribute& a = attributes_[i];
  const auto localOf = [](const Attribute& x) {
    return x.prefixSize != 0 ? x.qname.substr(x.prefixSize + 1) : x.qname;
  };
  const auto clash = [&](const Attribute& b) {
    if (localOf(a) != localOf(b)) return false;
    return a.qname == b.qname || (a.prefixSize != 0 && b.prefixSize != 0 && a.uri.view() == b.uri.view());
  };
  if (attributes_.size() <= kPairwise) {
    for (size_t j = 0; j < i; ++j) {
      if (clash(attributes_[j])) return j;
    }
    return i;
  }
  try {
    // Earlier attributes by local name: only those can clash.
    if (i == 0) byLocal_.clear();
    size_t found = i;
    const auto range = byLocal_.equal_range(localOf(a));
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second < found && clash(attributes_[it->second])) found = it->second;
    }
    byLocal_.emplace(localOf(a), i);
    return found;
  } catch (...) {
    OutOfMemory();
    return i;
  }
}

// The URI of a prefix in scope ("xml" always is; the empty prefix: the
// default namespace, an empty uri when none); false when it is not bound.
inline bool DocumentParser::PrefixInScope(std::string_view prefix, Str& uri) noexcept {
  if (prefix == "xml") {
    uri = tree_->InternUri(kXmlNamespace);
    return true;
  }
  const Str* bound = bindings_.empty() ? nullptr : FindBinding(prefix);
  uri = bound != nullptr ? *bound : Str{};
  return bound != nullptr;
}

// A start tag in its most common form, read in one pass: names of ASCII
// characters with prefixes in scope, attributes (but namespace
// declarations) whose values need no change, no document type. True when it was that
// (`ok`: the tag's result, p_ past it); false when it was not, with nothing
// changed: the general path then reads the tag from its start, with every
// check and fault.
bool DocumentParser::ReadPlainStartTag(bool& ok) noexcept {
  const char* tagStart = p_;
  const char* nameStart = p_ + 1;
  uint32_t prefixSize = 0;
  const char* q = ScanPlainQName(nameStart, end_, prefixSize);
  if (q == nullptr || static_cast<size_t>(q - nameStart) > kMaxNameLength) return false;
  const std::string_view qname(nameStart, static_cast<size_t>(q - nameStart));
  attributes_.clear();
  for (;;) {
    const size_t spaces = SkipSpaces(q, end_);
    if (q >= end_) return false;
    if (*q == '>' || (*q == '/' && q + 1 < end_ && q[1] == '>')) break;
    if (spaces == 0 || attributes_.size() >= kPairwise) return false;
    const char* attrStart = q;
    uint32_t attrPrefix = 0;
    q = ScanPlainQName(attrStart, end_, attrPrefix);
    if (q == nullptr || static_cast<size_t>(q - attrStart) > kMaxNameLength) return false;
    const std::string_view attrName(attrStart, static_cast<size_t>(q - attrStart));
    if ((attrPrefix == 0 ? attrName : attrName.substr(0, attrPrefix)) == "xmlns") return false;
    if (q < end_ && *q != '=') SkipSpaces(q, end_);
    if (q >= end_ || *q != '=') return false;
    if (++q < end_ && *q != '"' && *q != '\'') SkipSpaces(q, end_);
    if (q >= end_ || (*q != '"' && *q != '\'')) return false;
    const char* value = q + 1;
    const char* valueEnd = ScanValue(value, end_, *q);
    if (valueEnd >= end_ || *valueEnd != *q) return false;
    q = valueEnd + 1;
    if (static_cast<size_t>(q - tagStart) > kMaxTextLength) return false;
    const Str text{value, static_cast<uint32_t>(valueEnd - value)};
    if (attributes_.size() < attributes_.capacity()) {
      attributes_.emplace_back(attrName, attrPrefix, text, q);  // no allocation, nothing to throw
    } else if (!Push(attributes_, Attribute(attrName, attrPrefix, text, q))) {
      ok = false;
      return true;
    }
  }
  // Interned names are equal when the names are; a prefixed name clashes
  // with another of the same local name in the same namespace.
  for (size_t i = 0; i < attributes_.size(); ++i) {
    Attribute& a = attributes_[i];
    a.name = InternName(a.qname);
    if (a.name == nullptr) {
      ok = OutOfMemory();
      return true;
    }
    if (a.prefixSize != 0 && !PrefixInScope(a.qname.substr(0, a.prefixSize), a.uri)) return false;
    for (size_t j = 0; j < i; ++j) {
      const Attribute& b = attributes_[j];
      if (b.name == a.name) return false;
      if (a.prefixSize != 0 && b.prefixSize != 0 && a.uri.view() == b.uri.view() &&
          a.qname.substr(a.prefixSize) == b.qname.substr(b.prefixSize)) {
        return false;
      }
    }
  }
  Str uri;
  if ((prefixSize != 0 || !bindings_.empty()) && !PrefixInScope(qname.substr(0, prefixSize), uri) &&
      prefixSize != 0) {
    return false;
  }
  p_ = q;
  ok = CompleteStartTag(tagStart, qname, prefixSize, static_cast<uint32_t>(bindings_.size()), uri, true);
  return true;
}

bool DocumentParser::ParseStartTag() noexcept {
  if (build_ && dtd_ == nullptr) {
    bool ok = false;
    if (ReadPlainStartTag(ok)) return ok;
  }
  return ParseAnyStartTag();
}

// A start tag in any form, with every check and fault.
[[gnu::noinline]] bool DocumentParser::ParseAnyStartTag() noexcept {
  const char* tagStart = p_;
  ++p_;
  const char* nameStart = p_;
  const char* nameEnd = nullptr;
  uint32_t prefixSize = 0;
  if (!ParseQName(nameEnd, prefixSize)) return false;
  if (nameEnd == nameStart) return Fail(err::kNameRequired, "StartTag: invalid element name");
  const std::string_view qname(nameStart, static_cast<size_t>(nameEnd - nameStart));
  const uint32_t mark = static_cast<uint32_t>(bindings_.size());
  const uint32_t firstDeclaration = mark;
  attributes_.clear();
  SkipSpaces(p_, end_);
  while (p_ < end_ && *p_ != '>' && !(*p_ == '/' && p_ + 1 < end_ && p_[1] == '>')) {
    const auto b = static_cast<unsigned char>(*p_);
    if (b < 0x20 && !IsSpace(b)) break;
    const char* attrStart = p_;
    const char* attrEnd = nullptr;
    uint32_t attrPrefix = 0;
    if (!ParseQName(attrEnd, attrPrefix)) return false;
    if (attrEnd == attrStart) return Fail(err::kNameRequired, "error parsing attribute name");
    // Read in place at the end of attributes_ (a copy of it just written
    // would stall on its stores); a namespace declaration moves on.
    if (!Push(attributes_, Attribute{})) return false;
    Attribute& attribute = attributes_.back();
    attribute.qname = std::string_view(attrStart, static_cast<size_t>(attrEnd - attrStart));
    attribute.prefixSize = attrPrefix;
    const std::string_view attrLocal = attrPrefix != 0 ? attribute.qname.substr(attrPrefix + 1) : attribute.qname;
    SkipSpaces(p_, end_);
    if (p_ >= end_ || *p_ != '=') {
      // The code stays libxml2's (41); the wording is this parser's own.
      return FailF(err::kAttributeWithoutValue, "A value is required for attribute %s", {attrLocal});
    }
    ++p_;
    SkipSpaces(p_, end_);
    if (!ParseAttributeValue(attribute, dtd_ != nullptr && IsTokenized(dtd_, qname, attribute.qname))) return false;
    // libxml2 holds a whole start tag in its input window, which it will
    // not grow past its lookup limit.
    if (static_cast<size_t>(p_ - tagStart) > kMaxTextLength) {
      return Fail(err::kInternalError, "internal error: Huge input lookup");
    }
    const std::string_view prefix = attribute.qname.substr(0, attrPrefix);
    const std::string_view value = attribute.value.view();
    if (attrPrefix == 0 && attribute.qname == "xmlns") {
      if (!value.empty()) {
        if (value == kXmlNamespace) return Fail(err::kNsXmlNamespace, "xml namespace URI cannot be the default namespace");
        if (value == kXmlnsNamespace) return Fail(err::kNsXmlNamespace, "reuse of the xmlns namespace name is forbidden");
        if (!IsUriReference(value)) return FailF(err::kWarNsUri, "xmlns: '%s' is not a valid URI", {value});
      }
      for (uint32_t j = firstDeclaration; j < bindings_.size(); ++j) {
        if (bindings_[j].prefix.empty()) return Fail(err::kAttributeRedefined, "Attribute xmlns redefined");
      }
      if (!Bind({}, value)) return false;
      if (!Push(declarations_, attribute)) return false;
      attributes_.pop_back();
    } else if (prefix == "xmlns") {
      // xmlns:xml with its own URI is allowed and makes no declaration.
      const bool xmlItself = attrLocal == "xml";
      if (xmlItself) {
        if (value != kXmlNamespace) return Fail(err::kNsXmlNamespace, "xml namespace prefix mapped to wrong URI");
      } else if (value == kXmlNamespace) {
        return Fail(err::kNsXmlNamespace, "xml namespace URI mapped to wrong prefix");
      } else if (attrLocal == "xmlns") {
        return Fail(err::kNsXmlNamespace, "redefinition of the xmlns prefix is forbidden");
      } else if (value == kXmlnsNamespace) {
        return Fail(err::kNsXmlNamespace, "reuse of the xmlns namespace name is forbidden");
      } else if (value.empty()) {
        return FailF(err::kNsXmlNamespace, "xmlns:%s: Empty XML namespace is not allowed", {attrLocal});
      } else if (!IsUriReference(value)) {
        return FailF(err::kWarNsUri, "xmlns:%s: '%s' is not a valid URI", {attrLocal, value});
      }
      if (!xmlItself) {
        for (uint32_t j = firstDeclaration; j < bindings_.size(); ++j) {
          if (bindings_[j].prefix == attrLocal) {
            return FailF(err::kAttributeRedefined, "Attribute xmlns:%s redefined", {attrLocal});
          }
        }
        if (!Bind(attrLocal, value)) return false;
        if (!Push(declarations_, attribute)) return false;
      }
      attributes_.pop_back();
    }
    if (p_ < end_ && (*p_ == '>' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '>'))) break;
    if (SkipSpaces(p_, end_) == 0) return Fail(err::kSpaceRequired, "attributes construct error");
  }
  return FinishStartTag(tagStart, qname, prefixSize, mark);
}

bool DocumentParser::FinishStartTag(const char* tagStart, std::string_view qname, uint32_t prefixSize,
                                    uint32_t mark) noexcept {
  const std::string_view local = prefixSize != 0 ? qname.substr(prefixSize + 1) : qname;
  // Namespace declarations that the document type defaults for this element.
  if (dtd_ != nullptr) {
    for (const NamespaceDefault& d : NamespaceDefaults(dtd_, qname)) {
      bool given = false;
      for (uint32_t j = mark; j < bindings_.size(); ++j) given = given || bindings_[j].prefix == d.prefix;
      if (given) continue;
      const Str* current = FindBinding(d.prefix);
      if (current != nullptr && current->view() == d.uri) continue;
      if (!Bind(d.prefix, d.uri)) return false;
      Attribute a;
      a.prefixSize = 0;
      a.value = Str{d.uri.data(), static_cast<uint32_t>(d.uri.size())};
      a.after = p_;
      a.defaulted = true;
      a.defaultedPrefix = d.prefix;
      if (!Push(declarations_, a)) return false;
    }
  }
  // Attribute prefixes and duplicates, as libxml2 checks them after the tag.
  for (size_t i = 0; i < attributes_.size(); ++i) {
    Attribute& a = attributes_[i];
    const std::string_view prefix = a.qname.substr(0, a.prefixSize);
    const std::string_view aLocal = a.prefixSize != 0 ? a.qname.substr(a.prefixSize + 1) : a.qname;
    a.uri = Str{};
    if (a.prefixSize != 0) {
      if (prefix == "xml") {
        a.uri = tree_->InternUri(kXmlNamespace);
      } else if (const Str* uri = FindBinding(prefix)) {
        a.uri = *uri;
      } else {
        return FailF(err::kNsUndefinedNamespace, "Namespace prefix %s for %s on %s is not defined", {prefix, aLocal, local});
      }
    }
    const size_t j = EarlierClash(i);
    if (j == i) continue;
    const Attribute& b = attributes_[j];
    if (a.qname == b.qname) return FailF(err::kAttributeRedefined, "Attribute %s redefined", {a.qname});
    return FailF(err::kNsAttributeRedefined, "Namespaced Attribute %s in '%s' redefined", {aLocal, a.uri.view()});
  }
  // Defaulted attributes are not added, but libxml2 checks their prefixes.
  if (dtd_ != nullptr) {
    for (const PrefixedDefault& d : PrefixedDefaults(dtd_, qname)) {
      bool given = d.prefix == "xml";
      for (const Attribute& a : attributes_) given = given || a.qname == d.qname;
      if (!given && FindBinding(d.prefix) == nullptr) {
        return FailF(err::kNsUndefinedNamespace, "Namespace prefix %s for %s on %s is not defined",
                     {d.prefix, d.local, local});
      }
    }
  }
  Str uri;
  const std::string_view prefix = qname.substr(0, prefixSize);
  if (prefixSize != 0 && prefix == "xml") {
    uri = tree_->InternUri(kXmlNamespace);
  } else if (const Str* bound = FindBinding(prefix)) {
    uri = *bound;
  } else if (prefixSize != 0) {
    return FailF(err::kNsUndefinedNamespace, "Namespace prefix %s on %s is not defined", {prefix, local});
  }
  return CompleteStartTag(tagStart, qname, prefixSize, mark, uri, IsAscii(qname));
}

// Appends `a` to the element's list of declarations and attributes, after
// `last` (null: `a` comes first). Attributes keep no prev link (kNoPrev).
[[gnu::always_inline]] static inline void AppendToAttributes(TNode* element, TNode*& last, TNode* a) noexcept {
  a->set_parent(element);
  if (last != nullptr) {
    last->set_next(a);
  } else {
    element->set_attributes(a);
  }
  last = a;
}

// The nodes of the start tag's namespace declarations, first in the
// element's list (kept apart from the common tag, which has none).
[[gnu::noinline]] bool DocumentParser::AddDeclarationNodes(TNode* element, TNode*& last) noexcept {
  for (const Attribute& d : declarations_) {
    TNode* decl = NewNode(Kind::kNamespace);
    if (decl == nullptr) return false;
    // A declaration's name is the prefix it declares (empty: the default).
    const std::string_view declared =
        d.defaulted ? d.defaultedPrefix : (d.prefixSize != 0 ? d.qname.substr(d.prefixSize + 1) : std::string_view("", 0));
    decl->set_name(tree_->Intern(declared));
    if (decl->name() == nullptr) return OutOfMemory();
    decl->set_uri(tree_->InternUri(d.value.view()));
    if (decl->uri().data == nullptr) return OutOfMemory();
    // Its value is its URI, kept with its length as a value is.
    decl->set_value(Keep(decl->uri().view()));
    if (ctx_.Failed()) return false;
    AppendToAttributes(element, last, decl);
  }
  return true;
}

// The element of a checked start tag (p_ at its '>' or "/>"): its node,
// namespace declarations and attributes, and the element opened.
bool DocumentParser::CompleteStartTag(const char* tagStart, std::string_view qname, uint32_t prefixSize,
                                      uint32_t mark, Str uri, bool asciiName) noexcept {
  const std::string_view local = prefixSize != 0 ? qname.substr(prefixSize + 1) : qname;
  if (open_.size() >= static_cast<size_t>(kMaxElementDepth)) {
    return ctx_.FailWith(ctx_.PositionOf(p_), UINT64_MAX, err::kInternalError, kTooDeepMessage);
  }
  TNode* element = nullptr;
  // xml:space is read while the attributes' nodes are made; the SAX pass
  // does not read it.
  bool preserve = !open_.empty() && open_.back().preserve;
  if (sink_ == nullptr) {
    element = NewNodeOf<Kind::kElement>();
    if (element == nullptr) return false;
    // Names are checked before they are set: a node's fields are read back
    // through its layout.
    const Name* name = InternName(qname);
    if (name == nullptr) return OutOfMemory();
    element->set_name(name);
    element->set_uri(uri);
    TNode* lastAttribute = nullptr;
    if (!declarations_.empty() && !AddDeclarationNodes(element, lastAttribute)) return false;
    for (const Attribute& a : attributes_) {
      if (a.qname == "xml:space") preserve = a.value.view() == "preserve";
      TNode* attr = NewNodeOf<Kind::kAttribute>();
      if (attr == nullptr) return false;
      const Name* attrName = a.name != nullptr ? a.name : InternName(a.qname);
      if (attrName == nullptr) return OutOfMemory();
      attr->set_name(attrName);
      attr->set_uri(a.uri);
      attr->set_value(a.kept ? a.value : Keep(a.value.view()));
      if (ctx_.Failed()) return false;
      AppendToAttributes(element, lastAttribute, attr);
    }
    AddChild(element);
  }
  declarations_.clear();
  const bool empty = p_ < end_ && *p_ == '/';
  // libxml2 tells the start before it reads the tag's '>' or "/>".
  if (sink_ != nullptr && !sink_->Start(uri.view(), local, qname)) {
    stopped_ = true;
    return false;
  }
  if (empty) {
    p_ += 2;
    bindings_.resize(mark);
    if (sink_ != nullptr && !sink_->End(uri.view(), local, qname)) {
      stopped_ = true;
      return false;
    }
    if (open_.empty()) rootEnd_ = p_;
    return true;
  }
  if (p_ >= end_ || *p_ != '>') {
    // The push parse of the SAX pass names no line.
    if (!build_) return FailF(err::kGtRequired, "Couldn't find end of Start Tag %s", {local});
    return FailF(err::kGtRequired, "Couldn't find end of Start Tag %s line %s",
                 {local, Decimal(static_cast<uint64_t>(ctx_.PositionOf(tagStart).line)).view()});
  }
  ++p_;
  try {
    open_.emplace_back(element, qname.data(), static_cast<uint32_t>(qname.size()), prefixSize, tagStart, mark,
                       preserve, asciiName, uri);
  } catch (...) {
    return OutOfMemory();
  }
  if (element != nullptr) parent_ = element;
  return true;
}

bool DocumentParser::ParseEndTag() noexcept {
  const Open& open = open_.back();
  p_ += 2;
  const size_t n = open.qnameSize;
  if (static_cast<size_t>(end_ - p_) > n && p_[n] == '>' && SameBytes(p_, open.qname, n)) {
    // "</name>", the common form (libxml2 moves its column by the name's bytes).
    if (!open.asciiName) ctx_.CountBytesAsColumns(p_, p_ + n);
    p_ += n + 1;
  } else if (!ParseEndTagName(open)) {
    return false;
  }
  if (sink_ != nullptr && !TellEnd(open)) return false;
  if (bindings_.size() != open.bindings) bindings_.resize(open.bindings);
  open_.pop_back();
  parent_ = open_.empty() ? document_ : open_.back().node;
  if (open_.empty()) rootEnd_ = p_;
  return true;
}

// The end of the open element, told to the SAX pass's sink: false when it
// stops the parse.
[[gnu::noinline]] bool DocumentParser::TellEnd(const Open& open) noexcept {
  const std::string_view qname(open.qname, open.qnameSize);
  const std::string_view local = open.prefixSize != 0 ? qname.substr(open.prefixSize + 1) : qname;
  if (sink_->End(open.uri.view(), local, qname)) return true;
  stopped_ = true;
  return false;
}

// The rest of an end tag (p_ past its "</") in any form: its name matched
// against the open element's, then S? and '>'.
[[gnu::noinline]] bool DocumentParser::ParseEndTagName(const Open& open) noexcept {
  const std::string_view expected(open.qname, open.qnameSize);
  const std::string_view local = open.prefixSize != 0 ? expected.substr(open.prefixSize + 1) : expected;
  bool matched = false;
  std::string_view found;
  if (static_cast<size_t>(end_ - p_) >= expected.size() && SameBytes(p_, expected.data(), expected.size()) &&
      (p_ + expected.size() >= end_ || p_[expected.size()] == '>' ||
       IsSpace(static_cast<unsigned char>(p_[expected.size()])))) {
    matched = true;
    // libxml2 moves its column by the name's bytes here.
    if (!open.asciiName) ctx_.CountBytesAsColumns(p_, p_ + expected.size());
    p_ += expected.size();
  } else {
    const char* nameStart = p_;
    const char* nameEnd = nullptr;
    if (open.prefixSize != 0) {
      // libxml2 reads the end tag of a prefixed element as a QName.
      uint32_t prefixSize = 0;
      if (!ParseQName(nameEnd, prefixSize)) return false;
    } else {
      nameEnd = ScanChecked(p_, true);
      if (ctx_.Failed()) return false;
    }
    p_ = nameEnd;
    if (!NameFits(nameStart, nameEnd)) return false;
    found = std::string_view(nameStart, static_cast<size_t>(nameEnd - nameStart));
    if (found == expected) {
      matched = true;
    } else if (open.prefixSize != 0) {
      const size_t colon = found.find(':');
      found = colon == std::string_view::npos ? found : found.substr(colon + 1);
    }
    if (found.empty()) found = "unparsable";
  }
  SkipSpaces(p_, end_);
  if (p_ >= end_ || *p_ != '>') return Fail(err::kGtRequired, FatalMessage(err::kGtRequired));
  ++p_;
  if (!matched) {
    return FailF(err::kTagNameMismatch, "Opening and ending tag mismatch: %s line %s and %s",
                 {local, Decimal(static_cast<uint64_t>(ctx_.PositionOf(open.startTag).line)).view(), found});
  }
  return true;
}

// ---- content ---------------------------------------------------------------

bool DocumentParser::ParseContent(size_t floor) noexcept {
  const bool inEntity = entityDepth_ != 0;
  const bool saxMain = !build_ && !inEntity;
  while (inEntity || open_.size() > floor) {
    // The push parse of the SAX pass waits for two bytes in content.
    if (saxMain && end_ - p_ == 1) return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
    // The push parse reads a NUL byte there as character data, which it
    // refuses.
    if (saxMain && p_ < end_ && *p_ == 0) return FailOutOfRange(p_, 0);
    // A load takes a NUL byte where a content item would start for the end.
    if (p_ >= end_ || (*p_ == 0 && !inEntity)) {
      // An entity's text that closes what it opened: the text goes on
      // after it (libxml2 joins the two).
      if (inEntity && open_.size() == floor) return true;
      // The SAX pass, a push parse as libxml2's reader runs it, finds the
      // end of the input inside the root as extra content.
      if (!inEntity && !build_) return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
      const Open& open = open_.back();
      const std::string_view qname(open.qname, open.qnameSize);
      return FailF(err::kTagNotFinished, "Premature end of data in tag %s line %s",
                   {open.prefixSize != 0 ? qname.substr(open.prefixSize + 1) : qname,
                    Decimal(static_cast<uint64_t>(ctx_.PositionOf(open.startTag).line)).view()});
    }
    const char c = *p_;
    bool ok;
    if (c == '<') {
      const char n = p_ + 1 < end_ ? p_[1] : 0;
      if (!FlushText()) return false;
      if (n == '/') {
        if (open_.size() <= floor) return Fail(err::kNotWellBalanced, FatalMessage(err::kNotWellBalanced));
        ok = ParseEndTag();
      } else if (n == '?') {
        ok = ParsePI();
      } else if (n == '!' && static_cast<size_t>(end_ - p_) >= 9 && std::memcmp(p_, "<![CDATA[", 9) == 0) {
        ok = ParseCData();
      } else if (n == '!' && static_cast<size_t>(end_ - p_) >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
        ok = ParseComment();
      } else if (n == '!' && !build_) {
        // The push parse of the SAX pass tries no start tag here; it waits
        // for nine bytes before it decides.
        if (end_ - p_ < 9) return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
        return Fail(err::kInternalError, "internal error: detected an error in element content");
      } else {
        ok = ParseStartTag();
      }
    } else if (c == '&') {
      ok = ParseReference();
    } else {
      ok = ParseText();
    }
    if (!ok || ctx_.Failed()) return false;
  }
  return true;
}

// An internal entity's replacement text parsed as content where it is
// referred to; its nodes are the referring element's.
bool DocumentParser::ParseEntityContent(const Entity& entity) noexcept {
  // The SAX pass's own bound comes first, as in libxml2's reader.
  if (!build_ && saxText_ + entity.value.size() > saxTextLimit_) {
    return Fail(err::kEntityLoop, "Entity expansion exceeds the limit.");
  }
  DtdError error;
  try {
    if (!expansion_.Enter(entity, error)) return FailDtd(error);
    if (!expansion_.Copied(entity.value.size(), error)) {
      expansion_.Leave();
      return FailDtd(error);
    }
  } catch (...) {
    return OutOfMemory();
  }
  const char* savedP = p_;
  const char* savedEnd = end_;
  const char* savedBegin = ctx_.entityBegin;
  const char* savedEntityEnd = ctx_.entityEnd;
  // Read in place, as the document's text is: the nodes made from it keep
  // copies of their strings.
  p_ = entity.value.data();
  end_ = p_ + entity.value.size();
  ctx_.entityBegin = p_;
  ctx_.entityEnd = end_;
  ++entityDepth_;
  const bool failedBefore = ctx_.Failed();
  const bool ok = ParseContent(open_.size());
  if (!failedBefore && ctx_.Failed()) failedInEntity_ = true;
  --entityDepth_;
  expansion_.Leave();
  p_ = savedP;
  end_ = savedEnd;
  ctx_.entityBegin = savedBegin;
  ctx_.entityEnd = savedEntityEnd;
  return ok && !stopped_;
}

// Whether libxml2's push parse of the SAX pass finds the end of the
// internal subset that starts at `open` ('['): it starts the subset only
// once "]" S? ">" stands outside quotes and comments.
bool DocumentParser::SubsetEndInSight(const char* open) const noexcept {
  char quote = 0;
  for (const char* b = open; b < end_; ++b) {
    if (quote != 0) {
      if (*b == quote) quote = 0;
      continue;
    }
    if (*b == '<' && end_ - b > 4 && b[1] == '!' && b[2] == '-' && b[3] == '-') {
      bool found = false;
      for (; end_ - b > 3; ++b) {
        if (b[0] == '-' && b[1] == '-' && b[2] == '>') {
          found = true;
          b += 2;
          break;
        }
      }
      if (!found) return false;
      continue;
    }
    if (*b == '"' || *b == '\'') {
      quote = *b;
      continue;
    }
    if (*b != ']') continue;
    if (end_ - b <= 1) return false;
    if (b[1] == ']') {
      ++b;  // a conditional section's end
      continue;
    }
    const char* c = b + 1;
    while (c < end_ && IsSpace(static_cast<unsigned char>(*c))) ++c;
    if (c >= end_) return false;
    if (*c == '>') return true;
  }
  return false;
}

// The '[' of the internal subset after "<!DOCTYPE" at p_, or null: the
// first one outside quotes before a '>' outside quotes.
const char* DocumentParser::SubsetOpen() const noexcept {
  char quote = 0;
  for (const char* b = p_ + 9; b < end_; ++b) {
    if (quote != 0) {
      if (*b == quote) quote = 0;
    } else if (*b == '"' || *b == '\'') {
      quote = *b;
    } else if (*b == '[') {
      return b;
    } else if (*b == '>') {
      return nullptr;
    }
  }
  return nullptr;
}

bool DocumentParser::ParseDoctype() noexcept {
  if (!build_) {
    // libxml2 reads the declaration's name and external ID first; the
    // subset waits for its end.
    const char* name = p_ + 9;
    SkipSpaces(name, end_);
    const char* open = ScanName(name, end_) != name ? SubsetOpen() : nullptr;
    if (open != nullptr && !SubsetEndInSight(open)) {
      p_ = open;
      return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
    }
  }
  std::unique_ptr<DocumentType> type;
  size_t end = 0;
  DtdError error;
  try {
    type = std::make_unique<DocumentType>();
    if (!ParseDocumentType(std::string_view(ctx_.begin, static_cast<size_t>(ctx_.end - ctx_.begin)),
                           static_cast<size_t>(p_ - ctx_.begin), ctx_.standalone, *type, end, error)) {
      if (error.offset == DtdError::kAtReference) error.offset = static_cast<size_t>(p_ - ctx_.begin);
      return FailDtd(error);
    }
  } catch (...) {
    return OutOfMemory();
  }
  p_ = ctx_.begin + end;
  dtd_ = type.get();
  if (sink_ == nullptr) {
    dtdAwaitingNode_ = type.get();
    tree_->KeepPart(std::move(type));
  } else {
    saxDtd_ = std::move(type);
  }
  return true;
}

// The XML declaration at p_ ("<?xml" and a blank), read as libxml2 reads
// it; kept as the processing instruction "xml" with the text between
// "<?xml" and "?>".
bool DocumentParser::ParseDeclaration() noexcept {
  const char* start = p_;
  p_ += 5;
  SkipSpaces(p_, end_);
  auto literalStart = [&]() noexcept -> char {
    if (p_ < end_ && (*p_ == '"' || *p_ == '\'')) return *p_++;
    Fail(err::kStringNotStarted, FatalMessage(err::kStringNotStarted));
    return 0;
  };
  auto equals = [&]() noexcept {
    SkipSpaces(p_, end_);
    if (p_ >= end_ || *p_ != '=') return Fail(err::kEqualRequired, FatalMessage(err::kEqualRequired));
    ++p_;
    SkipSpaces(p_, end_);
    return true;
  };
  auto close = [&](char quote) noexcept {
    if (p_ >= end_ || *p_ != quote) return Fail(err::kStringNotClosed, FatalMessage(err::kStringNotClosed));
    ++p_;
    return true;
  };
  if (static_cast<size_t>(end_ - p_) < 7 || std::memcmp(p_, "version", 7) != 0) {
    return Fail(err::kVersionMissing, FatalMessage(err::kVersionMissing));
  }
  p_ += 7;
  if (!equals()) return false;
  const char q1 = literalStart();
  if (q1 == 0) return false;
  // VersionNum as libxml2 reads it: a digit, '.', digits.
  const char* version = p_;
  bool hasVersion = false;
  if (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
    ++p_;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      hasVersion = true;
    }
  }
  const std::string_view number(version, static_cast<size_t>(p_ - version));
  if (!close(q1)) return false;
  if (!hasVersion) return Fail(err::kVersionMissing, FatalMessage(err::kVersionMissing));
  if (number[0] != '1') return FailF(err::kUnknownVersion, "Unsupported version '%s'", {number});
  auto finish = [&]() noexcept {
    if (static_cast<size_t>(end_ - p_) >= 2 && p_[0] == '?' && p_[1] == '>') {
      p_ += 2;
      return true;
    }
    return Fail(err::kXmldeclNotFinished, FatalMessage(err::kXmldeclNotFinished));
  };
  bool blank = p_ < end_ && IsSpace(static_cast<unsigned char>(*p_));
  if (!blank && p_ + 1 < end_ && p_[0] == '?' && p_[1] == '>') {
    p_ += 2;
  } else {
    if (!blank) return Fail(err::kSpaceRequired, "Blank needed here");
    SkipSpaces(p_, end_);
    if (static_cast<size_t>(end_ - p_) >= 8 && std::memcmp(p_, "encoding", 8) == 0) {
      p_ += 8;
      if (!equals()) return false;
      const char q = literalStart();
      if (q == 0) return false;
      const char* nameStart = p_;
      if (p_ < end_ && ((*p_ >= 'a' && *p_ <= 'z') || (*p_ >= 'A' && *p_ <= 'Z'))) {
        ++p_;
        while (p_ < end_ && (IsAsciiName(static_cast<unsigned char>(*p_)) && *p_ != ':')) ++p_;
      } else {
        return Fail(err::kEncodingName, FatalMessage(err::kEncodingName));
      }
      const std::string_view name(nameStart, static_cast<size_t>(p_ - nameStart));
      if (!close(q)) return false;
      // A load switches to an encoding other than UTF-8 and UTF-16 here and
      // then wants a blank before anything but "?>" (the SAX pass, which
      // switches to none, does not).
      const bool closes = end_ - p_ >= 2 && p_[0] == '?' && p_[1] == '>';
      if (build_ && !IsUtf8OrUtf16Name(name) && !closes && !(p_ < end_ && IsSpace(static_cast<unsigned char>(*p_)))) {
        return Fail(err::kSpaceRequired, "Blank needed here");
      }
    }
    SkipSpaces(p_, end_);
    if (static_cast<size_t>(end_ - p_) >= 10 && std::memcmp(p_, "standalone", 10) == 0) {
      p_ += 10;
      if (!equals()) return false;
      const char q = literalStart();
      if (q == 0) return false;
      if (static_cast<size_t>(end_ - p_) >= 2 && std::memcmp(p_, "no", 2) == 0) {
        p_ += 2;
      } else if (static_cast<size_t>(end_ - p_) >= 3 && std::memcmp(p_, "yes", 3) == 0) {
        p_ += 3;
        ctx_.standalone = true;
      } else {
        return Fail(err::kStandaloneValue, FatalMessage(err::kStandaloneValue));
      }
      if (!close(q)) return false;
    }
    SkipSpaces(p_, end_);
    if (!finish()) return false;
  }
  // The data as written, for the "xml" processing instruction; held to the
  // declaration grammar after the parse (libxml2 lets "1." pass).
  const char* dataStart = start + 5;
  const char* dataEnd = p_ - 2;
  while (dataStart < dataEnd && IsSpace(static_cast<unsigned char>(*dataStart))) ++dataStart;
  while (dataEnd > dataStart && IsSpace(static_cast<unsigned char>(dataEnd[-1]))) --dataEnd;
  const std::string_view data(dataStart, static_cast<size_t>(dataEnd - dataStart));
  declarationChecked_ = true;
  try {
    declarationValid_ = engine::detail::ParseDeclarationData(data, nullptr);
  } catch (...) {
    return OutOfMemory();
  }
  hasDeclaration_ = true;
  if (sink_ != nullptr) return true;
  TNode* pi = NewNode(Kind::kProcessingInstruction);
  if (pi == nullptr) return false;
  pi->set_name(tree_->Intern("xml"));
  if (pi->name() == nullptr) return OutOfMemory();
  pi->set_value(Keep(data));
  if (ctx_.Failed()) return false;
  return AddChild(pi);
}

bool DocumentParser::ParseMisc() noexcept {
  for (;;) {
    SkipSpaces(p_, end_);
    if (static_cast<size_t>(end_ - p_) >= 2 && p_[0] == '<' && p_[1] == '?') {
      if (!ParsePI()) return false;
    } else if (static_cast<size_t>(end_ - p_) >= 4 && std::memcmp(p_, "<!--", 4) == 0) {
      if (!ParseComment()) return false;
    } else {
      return true;
    }
  }
}

bool DocumentParser::Run() noexcept {
  if (!build_ && static_cast<size_t>(end_ - p_) < 2) {
    // libxml2's push parse does not start on fewer than two bytes.
    return ctx_.FailWith(TextPosition{1, 1}, 0, err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
  }
  if (p_ >= end_ || *p_ == 0) {
    return ctx_.FailWith(TextPosition{1, 1}, 0, err::kDocumentEmpty, FatalMessage(err::kDocumentEmpty));
  }
  if (static_cast<size_t>(end_ - p_) >= 6 && std::memcmp(p_, "<?xml", 5) == 0 &&
      IsSpace(static_cast<unsigned char>(p_[5]))) {
    if (!ParseDeclaration()) return false;
  }
  if (!ParseMisc()) return false;
  // The push parse of the SAX pass waits for two bytes, and for nine before
  // it tells "<!" from a start tag (four after a document type), then finds
  // the end.
  ptrdiff_t wait = 9;
  if (static_cast<size_t>(end_ - p_) >= 9 && std::memcmp(p_, "<!DOCTYPE", 9) == 0) {
    if (!ParseDoctype()) return false;
    if (!ParseMisc()) return false;
    wait = 4;
  }
  if (p_ >= end_ || *p_ != '<') {
    // The push parse of the SAX pass waits for two bytes to look at.
    if (!build_ && end_ - p_ < 2) return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
    if (!build_) return Fail(err::kDocumentEmpty, FatalMessage(err::kDocumentEmpty));
    return Fail(err::kDocumentEmpty, "Start tag expected, '<' not found");
  }
  if (!build_ && (end_ - p_ < 2 || (end_ - p_ < wait && p_[1] == '!'))) {
    return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
  }
  if (!ParseStartTag()) return false;
  if (!ParseContent(0)) return false;
  if (!ParseMisc()) return false;
  // A load ends at a NUL byte after the root; the push parse of the SAX
  // pass finds it (as any byte but white space) extra content.
  if (p_ < end_ && (*p_ != 0 || !build_)) return Fail(err::kDocumentEnd, FatalMessage(err::kDocumentEnd));
  // A load holds the declaration it writes back to the grammar (the SAX
  // pass writes nothing back).
  if (build_ && declarationChecked_ && !declarationValid_) {
    return ctx_.FailWith(TextPosition{1, 1}, 0, err::kVersionMissing, "The XML declaration is malformed.");
  }
  return true;
}

}  // namespace tvx::engine::native
