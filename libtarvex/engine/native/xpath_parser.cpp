// Recursive descent over the UTF-8 text, one function per production. The
// productions read the text as libxml2's compiler does (where blanks are
// skipped, what a name followed by '(' or '::' is, which loops go on after
// an error), so that errors and their offsets are libxml2's; where libxml2
// accepts what XPath 1.0 refuses (a function call without its ')'), the
// text is refused.
//
// The nesting of expressions (brackets, predicates, arguments) is bounded
// as in libxml2 (kMaxDepth, ten per level): about 500 levels, each of a
// dozen frames. The functions on that way keep their frames small (an
// operation under construction lives in the vector, not in the frame;
// what needs more room is done in functions of its own), so that the
// deepest nesting fits a thread's stack of 1 MB on every platform.
#include "libtarvex/engine/native/xpath_parser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "libtarvex/engine/native/xpath_chars.h"
#include "libtarvex/engine/native/xpath_errors.h"

namespace tvx::engine::native::xpath {
namespace {

struct NamedFunction {
  std::string_view name;
  Function function;
};
constexpr NamedFunction kFunctions[] = {
    {"last", Function::kLast},
    {"position", Function::kPosition},
    {"count", Function::kCount},
    {"id", Function::kId},
    {"local-name", Function::kLocalName},
    {"namespace-uri", Function::kNamespaceUri},
    {"name", Function::kName},
    {"string", Function::kString},
    {"concat", Function::kConcat},
    {"starts-with", Function::kStartsWith},
    {"contains", Function::kContains},
    {"substring-before", Function::kSubstringBefore},
    {"substring-after", Function::kSubstringAfter},
    {"substring", Function::kSubstring},
    {"string-length", Function::kStringLength},
    {"normalize-space", Function::kNormalizeSpace},
    {"translate", Function::kTranslate},
    {"boolean", Function::kBoolean},
    {"not", Function::kNot},
    {"true", Function::kTrue},
    {"false", Function::kFalse},
    {"lang", Function::kLang},
    {"number", Function::kNumber},
    {"sum", Function::kSum},
    {"floor", Function::kFloor},
    {"ceiling", Function::kCeiling},
    {"round", Function::kRound},
};

struct NamedAxis {
  std::string_view name;
  Axis axis;
};
constexpr NamedAxis kAxes[] = {
    {"ancestor", Axis::kAncestor},
    {"ancestor-or-self", Axis::kAncestorOrSelf},
    {"attribute", Axis::kAttribute},
    {"child", Axis::kChild},
    {"descendant", Axis::kDescendant},
    {"descendant-or-self", Axis::kDescendantOrSelf},
    {"following", Axis::kFollowing},
    {"following-sibling", Axis::kFollowingSibling},
    {"namespace", Axis::kNamespace},
    {"parent", Axis::kParent},
    {"preceding", Axis::kPreceding},
    {"preceding-sibling", Axis::kPrecedingSibling},
    {"self", Axis::kSelf},
};

bool IsNodeType(std::string_view name) {
  return name == "comment" || name == "text" || name == "processing-instruction" ||
         name == "node";
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Parser {
 public:
  Parser(std::string_view text, Compiled& out, CompileFailure& failure)
      : s_(text), out_(out), failure_(failure) {}

  bool Run() {
    CompileExpr();
    if (!failed_ && cur_ < s_.size()) Fail(kExprError);
    if (failed_) return false;
    out_.root = last_;
    return true;
  }

 private:
  char Cur() const { return At(cur_); }
  char Nxt(size_t k) const { return At(cur_ + k); }
  char At(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  bool AtEnd() const { return cur_ >= s_.size(); }
  void Next() {
    if (cur_ < s_.size()) ++cur_;
  }
  void Skip(size_t n) { cur_ += n; }
  void SkipBlanks() {
    while (IsBlank(Cur())) ++cur_;
  }

  void Fail(int32_t error) {
    if (!failed_) failure_.firstError = error;
    failed_ = true;
    failure_.error = error;
    failure_.offset = cur_ <= s_.size() ? cur_ : s_.size();
  }

  int32_t Push(Expr e) {
    out_.exprs.push_back(std::move(e));
    last_ = static_cast<int32_t>(out_.exprs.size() - 1);
    return last_;
  }
  // A new operation with no operands yet: its index.
  [[gnu::noinline]] int32_t PushOp(Op op) {
    out_.exprs.emplace_back().op = op;
    last_ = static_cast<int32_t>(out_.exprs.size() - 1);
    return last_;
  }
  Expr& ExprAt(int32_t index) { return out_.exprs[static_cast<size_t>(index)]; }
  [[gnu::noinline]] void PushBinary(Op op, int32_t left, int32_t right) {
    Expr& e = ExprAt(PushOp(op));
    e.left = left;
    e.right = right;
  }
  [[gnu::noinline]] void PushStep(int32_t input, Axis axis, Test test) {
    Expr& e = ExprAt(PushOp(Op::kStep));
    e.left = input;
    e.axis = axis;
    e.test = test;
  }
  [[gnu::noinline]] void PushNegate(int32_t operand, bool minus) {
    Expr& e = ExprAt(PushOp(Op::kNegate));
    e.left = operand;
    e.number = minus ? -1 : 1;
  }

  // An NCName at the current place, consumed; empty when none starts here.
  std::string NCName() {
    const size_t n = NCNameLength(s_, cur_);
    std::string name(s_.substr(cur_, n));
    cur_ += n;
    return name;
  }
  // A QName: `prefix` is set when the name has one.
  std::string QName(std::string& prefix) {
    prefix.clear();
    std::string name = NCName();
    if (!name.empty() && Cur() == ':') {
      prefix = std::move(name);
      Next();
      name = NCName();
    }
    return name;
  }
  // The name-like text at the current place (letters, digits, '.', '-',
  // '_', ':'), not consumed: what decides between a path and a call.
  size_t ScanName() const {
    size_t i = cur_;
    size_t len = 0;
    const uint32_t c = CodePointAt(s_, i, len);
    if (i >= s_.size() || (!IsNameStartChar(c) && c != ':')) return 0;
    while (i < s_.size()) {
      const uint32_t d = CodePointAt(s_, i, len);
      if (!IsNameChar(d) && d != ':') break;
      i += len;
    }
    return i - cur_;
  }

  void CompileExpr() {
    if (depth_ >= kMaxDepth) return Fail(kRecursionLimit);
    depth_ += 10;
    AndExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == 'o' && Nxt(1) == 'r') {
      const int32_t left = last_;
      Skip(2);
      SkipBlanks();
      AndExpr();
      if (failed_) return;
      PushBinary(Op::kOr, left, last_);
      SkipBlanks();
    }
    depth_ -= 10;
  }

  void AndExpr() {
    EqualityExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == 'a' && Nxt(1) == 'n' && Nxt(2) == 'd') {
      const int32_t left = last_;
      Skip(3);
      SkipBlanks();
      EqualityExpr();
      if (failed_) return;
      PushBinary(Op::kAnd, left, last_);
      SkipBlanks();
    }
  }

  void EqualityExpr() {
    RelationalExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == '=' || (Cur() == '!' && Nxt(1) == '=')) {
      const int32_t left = last_;
      const bool equal = Cur() == '=';
      Next();
      if (!equal) Next();
      SkipBlanks();
      RelationalExpr();
      if (failed_) return;
      PushBinary(equal ? Op::kEqual : Op::kNotEqual, left, last_);
      SkipBlanks();
    }
  }

  void RelationalExpr() {
    AdditiveExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == '<' || Cur() == '>') {
      const int32_t left = last_;
      const bool less = Cur() == '<';
      const bool orEqual = Nxt(1) == '=';
      Next();
      if (orEqual) Next();
      SkipBlanks();
      AdditiveExpr();
      if (failed_) return;
      const Op op = less ? (orEqual ? Op::kLessEqual : Op::kLess)
                         : (orEqual ? Op::kGreaterEqual : Op::kGreater);
      PushBinary(op, left, last_);
      SkipBlanks();
    }
  }

  void AdditiveExpr() {
    MultiplicativeExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == '+' || Cur() == '-') {
      const int32_t left = last_;
      const bool plus = Cur() == '+';
      Next();
      SkipBlanks();
      MultiplicativeExpr();
      if (failed_) return;
      PushBinary(plus ? Op::kAdd : Op::kSubtract, left, last_);
      SkipBlanks();
    }
  }

  void MultiplicativeExpr() {
    UnaryExpr();
    if (failed_) return;
    SkipBlanks();
    for (;;) {
      Op op;
      if (Cur() == '*') {
        op = Op::kMultiply;
        Next();
      } else if (Cur() == 'd' && Nxt(1) == 'i' && Nxt(2) == 'v') {
        op = Op::kDivide;
        Skip(3);
      } else if (Cur() == 'm' && Nxt(1) == 'o' && Nxt(2) == 'd') {
        op = Op::kModulo;
        Skip(3);
      } else {
        break;
      }
      const int32_t left = last_;
      SkipBlanks();
      UnaryExpr();
      if (failed_) return;
      PushBinary(op, left, last_);
      SkipBlanks();
    }
  }

  void UnaryExpr() {
    bool minus = false;
    bool found = false;
    SkipBlanks();
    while (Cur() == '-') {
      minus = !minus;
      found = true;
      Next();
      SkipBlanks();
    }
    UnionExpr();
    if (failed_) return;
    // An even number of '-' still converts to a number.
    if (found) PushNegate(last_, minus);
  }

  void UnionExpr() {
    PathExpr();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == '|') {
      const int32_t left = last_;
      Next();
      SkipBlanks();
      PathExpr();
      PushBinary(Op::kUnion, left, last_);
      SkipBlanks();
    }
  }

  // What the text here starts: a location path, a filter expression (a
  // primary expression with predicates), or neither (an error raised).
  enum class Start { kPath, kFilter, kNone };
  Start StartOfPath() {
    const char c = Cur();
    if (c == '$' || c == '(' || IsDigit(c) || c == '\'' || c == '"' ||
        (c == '.' && IsDigit(Nxt(1)))) {
      return Start::kFilter;
    }
    if (c == '*' || c == '/' || c == '@' || c == '.') return Start::kPath;
    SkipBlanks();
    const size_t len = ScanName();
    if (len == 0) {
      Fail(kExprError);
      return Start::kNone;
    }
    const std::string_view name = s_.substr(cur_, len);
    if (name.find("::") != std::string_view::npos) return Start::kPath;
    for (size_t k = len; cur_ + k < s_.size(); ++k) {
      const char n = s_[cur_ + k];
      if (IsBlank(n)) continue;
      if (n == '(') return IsNodeType(name) ? Start::kPath : Start::kFilter;
      return Start::kPath;
    }
    return Start::kPath;
  }

  // Note: failed_ stays set once an error is raised, and the loops that go
  // on after an error (predicates, union branches) call the productions
  // again, which read on until an error of their own, as libxml2's do.
  void PathExpr() {
    SkipBlanks();
    const Start start = StartOfPath();
    if (start == Start::kNone) return;
    if (start == Start::kPath) {
      PushOp(Cur() == '/' ? Op::kRoot : Op::kContext);
      LocationPath();
    } else {
      FilterExpr();
      if (failed_) return;
      if (Cur() == '/' && Nxt(1) == '/') {
        Skip(2);
        SkipBlanks();
        PushStep(last_, Axis::kDescendantOrSelf, Test::kNode);
        RelativeLocationPath();
      } else if (Cur() == '/') {
        RelativeLocationPath();
      }
    }
    SkipBlanks();
  }

  void FilterExpr() {
    PrimaryExpr();
    if (failed_) return;
    SkipBlanks();
    if (Cur() != '[') return;
    const int32_t filtered = last_;
    const int32_t filter = PushOp(Op::kFilter);
    ExprAt(filter).left = filtered;
    // As in a step, a failed predicate does not end the loop.
    while (Cur() == '[') {
      const int32_t predicate = Predicate();
      if (predicate >= 0) ExprAt(filter).args.push_back(predicate);
      SkipBlanks();
    }
    last_ = filter;
  }

  void PrimaryExpr() {
    SkipBlanks();
    const char c = Cur();
    if (c == '$') {
      VariableReference();
    } else if (c == '(') {
      Next();
      SkipBlanks();
      CompileExpr();
      if (failed_) return;
      if (Cur() != ')') return Fail(kExprError);
      Next();
      SkipBlanks();
    } else if (IsDigit(c) || (c == '.' && IsDigit(Nxt(1)))) {
      NumberLiteral();
    } else if (c == '\'' || c == '"') {
      if (!LiteralExpr()) return;
    } else {
      FunctionCall();
    }
    SkipBlanks();
  }

  [[gnu::noinline]] void VariableReference() {
    SkipBlanks();
    if (Cur() != '$') return Fail(kVariableRef);
    Next();
    Expr e;
    e.op = Op::kVariable;
    e.text = QName(e.prefix);
    if (e.text.empty()) return Fail(kVariableRef);
    Push(std::move(e));
    SkipBlanks();
  }

  [[gnu::noinline]] void NumberLiteral() {
    if (failed_) return;  // an earlier error: the number is not read
    const size_t begin = cur_;
    bool digits = false;
    while (IsDigit(Cur())) {
      digits = true;
      Next();
    }
    if (Cur() == '.') {
      Next();
      if (!IsDigit(Cur()) && !digits) return Fail(kNumberError);
      while (IsDigit(Cur())) Next();
    }
    bool negativeExponent = false;
    if (Cur() == 'e' || Cur() == 'E') {
      Next();
      negativeExponent = Cur() == '-';
      if (Cur() == '-' || Cur() == '+') Next();
      while (IsDigit(Cur())) Next();
    }
    Expr e;
    e.op = Op::kNumber;
    e.number = ParseNumberText(s_.substr(begin, cur_ - begin), negativeExponent);
    Push(std::move(e));
  }

  static double ParseNumberText(std::string_view text, bool negativeExponent) {
    std::string digits(text);
    // "1e" or "1e+" have no exponent digits: the exponent is 0.
    if (!digits.empty() && (digits.back() == 'e' || digits.back() == 'E')) digits.pop_back();
    if (digits.size() >= 2 && (digits.back() == '+' || digits.back() == '-')) {
      digits.resize(digits.size() - 2);
    }
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    if (!digits.empty() && digits.front() == '.') digits.insert(digits.begin(), '0');
    double value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      return negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return value;
  }

  [[gnu::noinline]] bool LiteralExpr() {
    std::string text;
    if (!Literal(text)) return false;
    ExprAt(PushOp(Op::kLiteral)).text = std::move(text);
    return true;
  }

  // A quoted literal: false (with the error raised) when it is not closed.
  bool Literal(std::string& text) {
    const char quote = Cur();
    if (quote != '"' && quote != '\'') {
      Fail(kStartLiteral);
      return false;
    }
    Next();
    const size_t begin = cur_;
    while (!AtEnd() && Cur() != quote && IsLiteralByte(Cur())) Next();
    if (AtEnd() || Cur() != quote) {
      Fail(kUnfinishedLiteral);
      return false;
    }
    text.assign(s_.substr(begin, cur_ - begin));
    Next();
    return true;
  }
  static bool IsLiteralByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 || b == 0x9 || b == 0xA || b == 0xD;
  }

  void FunctionCall() {
    const int32_t call = FunctionName();
    if (call < 0) return;
    if (Cur() != ')') {
      while (!AtEnd()) {
        CompileExpr();
        if (failed_) return;
        ExprAt(call).args.push_back(last_);
        if (Cur() == ')') break;
        if (Cur() != ',') return Fail(kExprError);
        Next();
        SkipBlanks();
      }
      if (AtEnd()) return Fail(kExprError);  // no ')'
    }
    last_ = call;
    Next();
    SkipBlanks();
  }

  // The function's name and its '(': the call's index, -1 on an error.
  [[gnu::noinline]] int32_t FunctionName() {
    std::string prefix;
    std::string name = QName(prefix);
    if (name.empty()) {
      Fail(kExprError);
      return -1;
    }
    SkipBlanks();
    if (Cur() != '(') {
      Fail(kExprError);
      return -1;
    }
    Next();
    SkipBlanks();
    const int32_t call = PushOp(Op::kCall);
    Expr& e = ExprAt(call);
    if (prefix.empty()) {
      for (const NamedFunction& f : kFunctions) {
        if (f.name == name) e.function = f.function;
      }
    }
    e.text = std::move(name);
    e.prefix = std::move(prefix);
    return call;
  }

  void LocationPath() {
    SkipBlanks();
    if (Cur() != '/') return RelativeLocationPath();
    while (Cur() == '/') {
      if (Nxt(1) == '/') {
        Skip(2);
        SkipBlanks();
        PushStep(last_, Axis::kDescendantOrSelf, Test::kNode);
        RelativeLocationPath();
      } else {
        Next();
        SkipBlanks();
        const char c = Cur();
        if (!AtEnd() && (IsAsciiLetter(c) || c == '_' || c == '.' || c == '@' || c == '*' ||
                         static_cast<unsigned char>(c) >= 0x80)) {
          RelativeLocationPath();
        }
      }
      if (failed_) return;
    }
  }

  void RelativeLocationPath() {
    SkipBlanks();
    if (Cur() == '/' && Nxt(1) == '/') {
      Skip(2);
      SkipBlanks();
      PushStep(last_, Axis::kDescendantOrSelf, Test::kNode);
    } else if (Cur() == '/') {
      Next();
      SkipBlanks();
    }
    Step();
    if (failed_) return;
    SkipBlanks();
    while (Cur() == '/') {
      if (Nxt(1) == '/') {
        Skip(2);
        SkipBlanks();
        PushStep(last_, Axis::kDescendantOrSelf, Test::kNode);
        Step();
      } else {
        Next();
        SkipBlanks();
        Step();
      }
      SkipBlanks();
    }
  }

  void Step() {
    SkipBlanks();
    if (Cur() == '.' && Nxt(1) == '.') {
      Skip(2);
      SkipBlanks();
      PushStep(last_, Axis::kParent, Test::kNode);
      return;
    }
    if (Cur() == '.') {
      Next();
      SkipBlanks();
      return;
    }
    const int32_t step = StepTest();
    if (step < 0) return;
    SkipBlanks();
    while (Cur() == '[') {
      const int32_t predicate = Predicate();
      if (predicate >= 0) ExprAt(step).args.push_back(predicate);
    }
    last_ = step;
  }

  // The axis and node test of a step: the step's index (its input the
  // operation before), -1 when no test was found.
  [[gnu::noinline]] int32_t StepTest() {
    Expr e;
    e.op = Op::kStep;
    e.axis = Axis::kChild;
    std::string name;
    if (Cur() != '*') {
      name = NCName();
      if (!name.empty()) {
        for (const NamedAxis& a : kAxes) {
          if (a.name != name) continue;
          SkipBlanks();
          if (Cur() == ':' && Nxt(1) == ':') {
            Skip(2);
            e.axis = a.axis;
            name.clear();
          }
          break;
        }
      } else if (Cur() == '@') {
        Next();
        e.axis = Axis::kAttribute;
      }
    }
    if (failed_) return -1;  // an earlier error: no test is read
    bool tested = false;
    NodeTest(e, std::move(name), tested);
    if (!tested) return -1;
    e.left = last_;
    return Push(std::move(e));
  }

  // The node test of `e`, after the axis; `name` is the name read already
  // (empty when none). `tested` tells whether a test was found, even one
  // that failed after its kind was known.
  void NodeTest(Expr& e, std::string name, bool& tested) {
    SkipBlanks();
    if (name.empty() && Cur() == '*') {
      Next();
      e.test = Test::kAll;
      tested = true;
      return;
    }
    if (name.empty()) name = NCName();
    if (name.empty()) return Fail(kExprError);
    const bool blanks = IsBlank(Cur());
    SkipBlanks();
    if (Cur() == '(') {
      Next();
      if (name == "comment") {
        e.test = Test::kComment;
      } else if (name == "node") {
        e.test = Test::kNode;
      } else if (name == "processing-instruction") {
        e.test = Test::kPI;
      } else if (name == "text") {
        e.test = Test::kText;
      } else {
        return Fail(kExprError);
      }
      tested = true;
      SkipBlanks();
      if (e.test == Test::kPI && Cur() != ')') {
        if (!Literal(e.text)) return Fail(kExprError);
        e.test = Test::kPINamed;
        SkipBlanks();
      }
      if (Cur() != ')') return Fail(kUnclosed);
      Next();
      return;
    }
    e.test = Test::kName;
    tested = true;
    if (!blanks && Cur() == ':') {
      Next();
      e.prefix = std::move(name);
      if (Cur() == '*') {
        Next();
        e.test = Test::kPrefixAll;
        return;
      }
      name = NCName();
      if (name.empty()) return Fail(kExprError);
    }
    e.text = std::move(name);
  }

  // A predicate at '[': the index of its expression, -1 when it failed.
  int32_t Predicate() {
    SkipBlanks();
    if (Cur() != '[') {
      Fail(kInvalidPredicate);
      return -1;
    }
    Next();
    SkipBlanks();
    CompileExpr();
    if (failed_) return -1;
    if (Cur() != ']') {
      Fail(kInvalidPredicate);
      return -1;
    }
    const int32_t predicate = last_;
    Next();
    SkipBlanks();
    return predicate;
  }

  std::string_view s_;
  Compiled& out_;
  CompileFailure& failure_;
  size_t cur_ = 0;
  int32_t last_ = -1;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace

bool Compile(std::string_view text, Compiled& out, CompileFailure& failure) {
  out = Compiled{};
  failure = CompileFailure{};
  return Parser(text, out, failure).Run();
}

}  // namespace tvx::engine::native::xpath
