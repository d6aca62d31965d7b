/*
 * Converts XPath values to boolean, number and string, and gathers the text of nodes. A node set
 * converts to a string through its first node's string-value and to a number by parsing that same
 * text, while its boolean depends only on whether it has a node.
 */
#include "libtarvex/engine/native/xpath_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "libtarvex/engine/native/xpath_chars.h"

namespace tvx::engine::native::xpath {

std::string FormatNumber(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
  // Negative zero compares equal to 0 here; to_chars would write it as "-0".
  if (n == 0) return "0";  // and -0
  // Fixed notation, shortest round trip: "1e21" is written out in full,
  // 0.1 + 0.2 as 0.30000000000000004; integers have no point.
  char buffer[400];
  // The longest results, tiny negative numbers with some 324 decimals, stay under 330 characters,
  // so the buffer holds every finite double.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

double ParseNumber(std::string_view s) noexcept {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  size_t end = s.size();
  while (end > i && IsBlank(s[end - 1])) --end;
  const std::string_view t = s.substr(i, end - i);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  size_t k = 0;
  const bool negative = k < t.size() && t[k] == '-';
  if (negative) ++k;
  const size_t start = k;
  // Counted on both sides of the point, so "5." and ".5" are numbers but "." and "-" are not.
  size_t digits = 0;
  while (k < t.size() && IsDigit(t[k])) ++k, ++digits;
  if (k < t.size() && t[k] == '.') {
    ++k;
    while (k < t.size() && IsDigit(t[k])) ++k, ++digits;
  }
  // Anything left over makes the text NaN, as in "+1", "1e3" or "1 2". At least one digit also
  // means that t[start] below exists.
  if (digits == 0 || k != t.size()) return kNaN;
  // from_chars takes neither a lone leading '.' nor a trailing one.
  std::string text;
  if (t[start] == '.') text += '0';
  text.append(t.substr(start));
  if (text.back() == '.') text.pop_back();
  double value = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::fixed);
  (void)p;
  if (ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  // The sign was taken off before the conversion, so "-0" gives negative zero.
  return negative ? -value : value;
}

void AppendStringValue(const TNode* node, std::string& out) {
  switch (node->kind) {
    case Kind::kElement:
    case Kind::kDocument: {
      // The text and CDATA descendants, in document order, without recursion.
      const TNode* n = node->first();
      while (n != nullptr) {
        if (n->kind == Kind::kText || n->kind == Kind::kCData) out.append(n->value().view());
        // Only elements are entered, so text below an entity reference is not gathered.
        if (n->first() != nullptr && (n->kind == Kind::kElement)) {
          n = n->first();
          continue;
        }
        // From a last sibling, climbs until an ancestor has a next one. Reaching `node` ends the
        // walk before its own siblings are visited: for <a>x<b>y</b></a>, the climb from "y"
        // passes b and stops at a.
        while (n != nullptr && n->next() == nullptr) {
          n = n->parent();
          if (n == node) return;
        }
        if (n != nullptr) n = n->next();
      }
      return;
    }
    case Kind::kNamespace:
      out.append(node->uri().view());
      return;
    case Kind::kEntityReference:
      return;
    default:
      out.append(node->value().view());
      return;
  }
}

std::string StringValue(const TNode* node) {
  std::string s;
  AppendStringValue(node, s);
  return s;
}

bool ToBoolean(const Value& v) noexcept {
  switch (v.type) {
    case Value::Type::kNodeSet: return !v.nodes.empty();
    case Value::Type::kBoolean: return v.boolean;
    // Both zeros and NaN are false.
    case Value::Type::kNumber: return v.number != 0 && !std::isnan(v.number);
    // The text is not parsed: "0" and "false" are true.
    case Value::Type::kString: return !v.string.empty();
  }
  return false;
}

double ToNumber(const Value& v) {
  switch (v.type) {
    case Value::Type::kNodeSet:
      // An empty node set gives NaN, the same as parsing the empty string that ToString gives for
      // it.
      return v.nodes.empty() ? std::numeric_limits<double>::quiet_NaN()
                             : ParseNumber(StringValue(v.nodes.front()));
    case Value::Type::kBoolean: return v.boolean ? 1 : 0;
    case Value::Type::kNumber: return v.number;
    case Value::Type::kString: return ParseNumber(v.string);
  }
  return 0;
}

std::string ToString(const Value& v) {
  switch (v.type) {
    case Value::Type::kNodeSet: return v.nodes.empty() ? std::string() : StringValue(v.nodes.front());
    case Value::Type::kBoolean: return v.boolean ? "true" : "false";
    case Value::Type::kNumber: return FormatNumber(v.number);
    case Value::Type::kString: return v.string;
  }
  return {};
}

}  // namespace tvx::engine::native::xpath
