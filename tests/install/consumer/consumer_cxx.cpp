// The installed C++ header: a new document, a child element, read back.
#include <cstdio>

#include <zyrkaltarvex.hpp>

int main() {
  using namespace zyrkaltarvex;
  auto doc = Document::create(u"cmd");
  if (!doc) return 1;
  auto root = doc->root();
  const String value = u"7";
  auto child = root->createChild(u"item", &value);
  if (!child || child->value().value() != u"7") return 2;
  std::printf("consumer_cxx: value 7\n");
  return 0;
}
