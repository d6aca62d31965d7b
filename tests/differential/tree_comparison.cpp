// The two trees side by side, in document order: kind, name, value,
// namespace URI (through XPath's namespace-uri()), the attribute map and
// each attribute's child list. Adjacent text and CDATA nodes stay apart in
// both, so their boundaries are compared too. Stops at the first difference.
#include <string>
#include <utility>
#include <vector>

#include "tests/differential/comparison_support.h"
#include "tests/differential/known_differences.h"

namespace tvx::differential {
namespace {

using engine::Node;
using engine::Ref;

// Walks both trees in step and records what differs in the caller's list. The helpers return false
// to end the walk, while an accepted difference is recorded and the walk goes on.
class TreePair {
 public:
  TreePair(const ComparisonLimits& limits, std::vector<Difference>& out)
      : namespaceChecks_(limits.namespaceChecks), out_(out) {}

  void Run(engine::Document& reference, engine::Document& native) {
    // Kept because the namespace check needs the whole document as well as the node.
    reference_ = &reference;
    native_ = &native;
    Ref<Node> a, b;
    reference.GetDocumentNode(a);
    native.GetDocumentNode(b);
    if (!a || !b) {
      out_.push_back({"tree: document node", b ? "libxml2 has none" : "native has none"});
      return;
    }
    if (!SameNode(*a, *b, "/")) return;
    Walk(*a, *b);
  }

 private:
  // One level of the walk: the current pair of siblings and their position, counted from 1 over
  // all node kinds. In <r>text<b/></r> the element b is therefore shown as /r[1]/b[2].
  struct Level {
    Ref<Node> a, b;
    std::string path;  // of the parent
    int index = 1;
  };

  static Ref<Node> First(Node& n) {
    Ref<Node> child;
    n.GetFirstChild(child);
    return child;
  }
  static Ref<Node> Next(Node& n) {
    Ref<Node> next;
    n.GetNextSibling(next);
    return next;
  }

  // Uses its own stack instead of recursion, so a deeply nested document cannot exhaust the call
  // stack. A pair is compared before its children, and its level moves to the next siblings only
  // once the children's level is popped.
  void Walk(Node& rootA, Node& rootB) {
    std::vector<Level> stack;
    stack.push_back({First(rootA), First(rootB), "", 1});
    while (!stack.empty()) {
      Level& top = stack.back();
      // Both sibling lists ended together, so this level matched. Popping the first level, that of
      // the document's children, empties the stack and ends the walk.
      if (!top.a && !top.b) {
        stack.pop_back();
        if (!stack.empty()) Advance(stack.back());
        continue;
      }
      const std::string path = top.path + "/" + (top.a ? NameOf(*top.a) : NameOf(*top.b)) + "[" +
                               std::to_string(top.index) + "]";
      if (!top.a || !top.b) {
        out_.push_back({"tree: child count", path + ": only " + (top.a ? "libxml2" : "native") +
                                                 " has this node and the siblings after it"});
        // From here on the siblings can no longer be paired, so going on would only report
        // follow-on differences.
        return;
      }
      if (!SameNode(*top.a, *top.b, path)) return;
      // The push below may move the levels in memory and leave top dangling. It is not used after
      // that, and path is a copy of its own.
      Ref<Node> childA = First(*top.a), childB = First(*top.b);
      stack.push_back({std::move(childA), std::move(childB), path, 1});
    }
  }

  static void Advance(Level& level) {
    level.a = level.a ? Next(*level.a) : Ref<Node>();
    level.b = level.b ? Next(*level.b) : Ref<Node>();
    ++level.index;
  }

  static std::string NameOf(Node& n) {
    std::u16string name;
    n.GetNodeName(name);
    return Shown(name, 40);
  }

  // The type is compared first, because the later steps choose by typeA for both nodes. Each check
  // returns at once, so a node adds at most one difference of its own.
  bool SameNode(Node& a, Node& b, const std::string& path) {
    int32_t typeA = 0, typeB = 0;
    a.GetNodeType(typeA);
    b.GetNodeType(typeB);
    if (Differs(out_, "tree: node type", typeA, typeB, path)) return false;
    std::u16string nameA, nameB;
    a.GetNodeName(nameA);
    b.GetNodeName(nameB);
    if (Differs(out_, "tree: name", nameA, nameB, path)) return false;
    std::u16string valueA, valueB;
    bool nullA = false, nullB = false;
    a.GetNodeValue(valueA, nullA);
    b.GetNodeValue(valueB, nullB);
    // The null flag is compared apart from the text, so a null value and an empty string do not
    // pass as equal.
    if (Differs(out_, "tree: value is null", nullA, nullB, path) ||
        Differs(out_, "tree: value", valueA, valueB, path)) {
      return false;
    }
    if (typeA == engine::kElementNode || typeA == engine::kAttributeNode) {
      if (!SameNamespaceUri(a, b, nameA, path)) return false;
    }
    if (typeA == engine::kElementNode) return SameAttributes(a, b, path);
    if (typeA == engine::kDocumentNode) {
      std::u16string textA, textB;
      a.GetText(textA);
      b.GetText(textB);
      return !Differs(out_, "tree: text of the document", textA, textB, path);
    }
    return true;
  }

  bool SameNamespaceUri(Node& a, Node& b, const std::u16string& name, const std::string& path) {
    // Declarations are not contexts of an evaluation.
    if (name == u"xmlns" || name.starts_with(u"xmlns:")) return true;
    // The limit covers the whole walk, elements and attributes together. With a limit of 3, an
    // element with two attributes uses it up, and later nodes pass without a URI check.
    if (namespaceChecks_ == 0) return true;
    --namespaceChecks_;
    engine::XPathValue va, vb;
    const engine::Status sa = kReferenceEngine.evaluate(reference_, &a, u"namespace-uri()", nullptr, va);
    const engine::Status sb = kNativeEngine.evaluate(native_, &b, u"namespace-uri()", nullptr, vb);
    return !Differs(out_, "tree: namespace-uri() status", sa, sb, path) &&
           !Differs(out_, "tree: namespace URI", va.string, vb.string, path);
  }

  bool SameAttributes(Node& a, Node& b, const std::string& path) {
    Ref<engine::NamedNodeMap> mapA, mapB;
    a.GetAttributes(mapA);
    b.GetAttributes(mapB);
    if (Differs(out_, "tree: attribute map", static_cast<bool>(mapA), static_cast<bool>(mapB), path) ||
        !mapA) {
      return !mapB;
    }
    int64_t countA = 0, countB = 0;
    mapA->GetLength(countA);
    mapB->GetLength(countB);
    // Equal counts make each index below valid in both maps. Attributes are paired by position, so
    // a different order shows up as a name difference.
    if (Differs(out_, "tree: attribute count", countA, countB, path)) return false;
    for (int64_t i = 0; i < countA; ++i) {
      Ref<Node> attrA, attrB;
      mapA->GetItem(i, attrA);
      mapB->GetItem(i, attrB);
      if (!attrA || !attrB) {
        out_.push_back({"tree: attribute missing", path + " attribute " + std::to_string(i + 1)});
        return false;
      }
      const std::string where = path + "/@" + NameOf(*attrA);
      // The child count comes second because it relies on SameNode having found equal values. Only
      // the number of children is compared, not the child nodes themselves.
      if (!SameNode(*attrA, *attrB, where) || !SameChildCount(*attrA, *attrB, where)) return false;
    }
    return true;
  }

  bool SameChildCount(Node& a, Node& b, const std::string& path) {
    Ref<engine::NodeList> listA, listB;
    a.GetChildNodes(listA);
    b.GetChildNodes(listB);
    // Starting at -1 keeps a missing list (-1) distinct from an empty one (0).
    int64_t countA = -1, countB = -1;
    if (listA) listA->GetLength(countA);
    if (listB) listB->GetLength(countB);
    std::u16string value;
    bool isNull = false;
    b.GetNodeValue(value, isNull);
    // Reading only the native value is enough, as both are already known to be equal. One child
    // against none is accepted for an empty value only; for a="x" the same counts are a real
    // difference.
    if (countA == 1 && countB == 0 && value.empty()) {
      // engine.h: no text child for an empty value; the libxml2 engine lists
      // the empty one libxml2 makes for a loaded a="".
      out_.push_back(Accepted(Known::kEmptyAttributeText, path + ": libxml2 1 child | native none"));
      return true;
    }
    return !Differs(out_, "tree: attribute child list", countA, countB, path);
  }

  engine::Document* reference_ = nullptr;
  engine::Document* native_ = nullptr;
  // Counts down during the walk; each CompareTrees call makes a new TreePair and so starts again
  // from the full limit.
  uint64_t namespaceChecks_;
  std::vector<Difference>& out_;
};

}  // namespace

void CompareTrees(engine::Document& reference, engine::Document& native,
                  const ComparisonLimits& limits, std::vector<Difference>& out) {
  TreePair(limits, out).Run(reference, native);
}

}  // namespace tvx::differential
