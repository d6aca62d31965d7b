// Deterministic inputs of the workloads: the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// W1: ~3 KB, root cmd, ~60 elements with attributes; item k37 is selected.
std::string SmallMessage();
// The element W1 selects, and the value it expects there.
extern const char kSmallSelectUtf8[];
extern const char16_t kSmallSelect[];
extern const char kSmallSelectedValue[];
// W2: the small message followed by `appBytes` of application data.
std::string CombinedImage(size_t appBytes);
// W3: a document of about `bytes` bytes (root cmd, records of four elements
// with attributes and some non-ASCII text).
std::string RecordDocument(size_t bytes);
// W4: a root with `children` child elements and nothing else.
std::string WideDocument(size_t children);
// Two-call selection: root cmd with `children` <a k="i">vi</a>.
std::string SelectionDocument(size_t children);

}  // namespace bench
