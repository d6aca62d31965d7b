// CTarvex_XPathResult: one XPath evaluation's result, handed to callers as
// HTVXRESULT, and the markup of one node. Records use the unit
// "libtarvex/xpath_result".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libtarvex/engine/evaluation.h"

namespace tvx {

struct CTarvex_XPathResult {
  engine::XPathValue value;
};

// Evaluates `xpath` (see engine::Evaluate). On failure null with code 2 (a
// context the engine refuses) or 1 (a malformed expression or namespace
// list, or no memory), and one record.
std::unique_ptr<CTarvex_XPathResult> EvaluateXPath(engine::Document* document,
                                                   engine::Node* context, const char16_t* xpath,
                                                   const char16_t* namespaces,
                                                   uint32_t& code) noexcept;

// One node's markup in UTF-8; code 0, or 1 with a record.
uint32_t NodeMarkup(engine::Node* node, std::string& utf8) noexcept;

}  // namespace tvx
