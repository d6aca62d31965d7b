#include "root_name.h"

namespace tarvex_tool {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past the end of `what` at or after `at`, or npos.
size_t After(std::string_view text, size_t at, std::string_view what) {
  const size_t found = text.find(what, at);
  return found == std::string_view::npos ? found : found + what.size();
}

// Past a document type declaration starting at `at`: its ">", or after its
// internal subset's "]" the ">" that follows; npos when unsure.
size_t AfterDoctype(std::string_view text, size_t at) {
  const size_t close = text.find('>', at), open = text.find('[', at);
  if (open == std::string_view::npos || open > close) return close == std::string_view::npos ? close : close + 1;
  const size_t subsetEnd = text.find(']', open);
  if (subsetEnd == std::string_view::npos || text.find_first_of("'\"", open) < subsetEnd) return std::string_view::npos;
  return After(text, subsetEnd, ">");
}

}  // namespace

Prolog ScanProlog(const zyrkaltarvex::Bytes& data) {
  Prolog prolog;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
    } else if (text.compare(at, 4, "<!--") == 0) {
      at = After(text, at + 4, "-->");
    } else if (text.compare(at, 2, "<?") == 0) {
      at = After(text, at + 2, "?>");
    } else if (text.compare(at, 9, "<!DOCTYPE") == 0) {
      at = AfterDoctype(text, at + 9);
      prolog.documentType = true;
    } else {
      const size_t end = text[at] == '<' ? text.find_first_of(" \t\r\n/>", at + 1) : std::string_view::npos;
      if (end != std::string_view::npos && end != at + 1) prolog.root = text.substr(at + 1, end - at - 1);
      break;
    }
  }
  return prolog;
}

}  // namespace tarvex_tool
