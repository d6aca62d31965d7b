// Re-indents XML text as the library serializes it (well formed, no
// indentation) for people to read: elements whose content holds only
// elements, comments and processing instructions get one child a line, two
// spaces deeper; content with text is left on its line as it stands.
#pragma once

#include <string>

namespace tarvex_tool {

std::string Indent(const std::string& xml);

}  // namespace tarvex_tool
