// The installed C++ header: a new document, a child element, read back, in
// UTF-8 (the same source builds where TVCHAR is wchar_t).
#include <cstdio>

#include <zyrkaltarvex.hpp>

int main() {
  using namespace zyrkaltarvex;
  auto doc = Document::create("cmd");
  if (!doc) return 1;
  auto root = doc->root();
  auto child = root->createChild("item", "7\xE2\x82\xAC");
  if (!child || child->valueUtf8().value_or("") != "7\xE2\x82\xAC") return 2;
  size_t elements = 0;
  for (const Node& element : root->elements()) elements += element.isElement() ? 1 : 0;
  if (elements != 1) return 3;
  std::printf("consumer_cxx: value 7 euro, %zu element\n", elements);
  return 0;
}
