// The tree operations under the native engine's edits, over small trees
// built by hand.
#include "libtarvex/engine/native/tree_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/tree_store.h"

namespace tvx::engine::native {
namespace {

// Nodes and names in a store of their own, as long as the fixture.
class HandTree {
 public:
  TNode* Document() { return Make(Kind::kDocument); }
  // Sets the namespace on the element but adds no declaration for it. Tests that need one call
  // Declare as well, and leaving it out gives a name whose prefix nothing in the tree binds. The
  // element comes back unlinked.
  TNode* Element(std::string_view qname, std::string_view uri = {}) {
    TNode* e = Make(Kind::kElement);
    e->set_name(NameOf(qname));
    e->set_uri(tree_->InternUri(uri));
    return e;
  }
  // A null third argument to LinkChild appends at the end; a node there means insert before it.
  TNode* Child(TNode* parent, TNode* child) {
    LinkChild(parent, child, nullptr);
    return child;
  }
  TNode* Child(TNode* parent, std::string_view qname, std::string_view uri = {}) {
    return Child(parent, Element(qname, uri));
  }
  // An empty name leaves the name unset, as for text and comments. ChildNames reads each child's
  // name, so it is not for lists holding such leaves.
  TNode* Leaf(Kind kind, std::string_view name = {}) {
    TNode* n = Make(kind);
    if (!name.empty()) n->set_name(NameOf(name));
    return n;
  }
  // LinkAttribute picks the place in the list: after the other attributes, where a declaration
  // would go before them.
  TNode* Attribute(TNode* element, std::string_view qname, std::string_view uri = {}) {
    TNode* a = Make(Kind::kAttribute);
    a->set_name(NameOf(qname));
    a->set_uri(tree_->InternUri(uri));
    LinkAttribute(element, a);
    return a;
  }
  // xmlns="uri" for an empty prefix, else xmlns:prefix="uri": named by
  // the prefix.
  TNode* Declare(TNode* element, std::string_view prefix, std::string_view uri) {
    TNode* d = Make(Kind::kNamespace);
    // The empty prefix is interned as well, so a default declaration still has a name and
    // AttributeNames can show it as an empty string.
    d->set_name(NameOf(prefix));
    d->set_uri(tree_->InternUri(uri));
    LinkAttribute(element, d);
    return d;
  }
  // A chain of `levels` elements below `top`; the lowest one.
  TNode* Chain(TNode* top, int levels) {
    // The elements are unprefixed and in no namespace. With zero levels the result is top itself.
    for (int i = 0; i < levels; ++i) top = Child(top, "e");
    return top;
  }

 private:
  TNode* Make(Kind kind) { return tree_->NewNode(kind); }
  const Name* NameOf(std::string_view qname) { return tree_->Intern(qname); }

  // Holds the storage for the nodes the tests keep as raw pointers, so those stay usable after
  // UnlinkRaw, until the fixture goes.
  std::unique_ptr<Tree> tree_ = Tree::Create();
};

// Besides collecting names it checks the links: each child points to its parent, the following
// child points back to it, and the parent's last is the final child.
std::vector<std::string> ChildNames(const TNode* parent) {
  std::vector<std::string> names;
  for (const TNode* c = parent->first(); c != nullptr; c = c->next()) {
    names.emplace_back(c->name()->qname.view());
    EXPECT_EQ(c->parent(), parent);
    EXPECT_EQ(c->next() != nullptr ? c->next()->prev() : parent->last(), c);
  }
  // The first child has nothing before it; for an empty list the parent's last must be null too.
  EXPECT_EQ(parent->first() != nullptr ? parent->first()->prev() : parent->last(), nullptr);
  return names;
}

// The same walk for attributes and declarations, in list order, checking each back link against
// the node just passed. The end of the list is not checked.
std::vector<std::string> AttributeNames(const TNode* element) {
  std::vector<std::string> names;
  const TNode* prev = nullptr;
  for (const TNode* a = element->attributes(); a != nullptr; prev = a, a = a->next()) {
    EXPECT_EQ(a->prev(), prev);
    EXPECT_EQ(a->parent(), element);
    names.emplace_back(a->name()->qname.view());
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(TreeEditTest, LinksKeepBothDirectionsAndTheEnds) {
  HandTree t;
  TNode* p = t.Element("p");
  TNode* b = t.Child(p, "b");
  TNode* d = t.Child(p, "d");
  // Inserting before the first child has to move the parent's first pointer; inserting c before d
  // below changes only links in the middle.
  LinkChild(p, t.Element("a"), b);
  TNode* c = t.Element("c");
  LinkChild(p, c, d);
  EXPECT_EQ(ChildNames(p), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(c->parent(), p);

  // Takes out the first child, then one in the middle, then the last, since each position updates
  // different pointers.
  UnlinkRaw(p->first());
  UnlinkRaw(c);
  UnlinkRaw(d);
  EXPECT_EQ(ChildNames(p), (Names{"b"}));
  // The list's end moved back to b: an append goes after it.
  TNode* e2 = t.Child(p, "e");
  EXPECT_EQ(ChildNames(p), (Names{"b", "e"}));
  UnlinkRaw(e2);
  EXPECT_EQ(ChildNames(p), (Names{"b"}));
  // An unlinked node keeps no pointer into its old list, so it can be linked elsewhere.
  EXPECT_EQ(c->parent(), nullptr);
  EXPECT_EQ(c->next(), nullptr);
  EXPECT_EQ(c->prev(), nullptr);
  // Removing the only child must clear both first and last, which ChildNames checks for an empty
  // list.
  UnlinkRaw(b);
  EXPECT_EQ(ChildNames(p), (Names{}));
  UnlinkRaw(b);  // no parent: nothing happens

  // Declarations go after the declarations, attributes last.
  TNode* e = t.Element("e");
  // Added in mixed order on purpose: the default declaration has to go ahead of x, and p after the
  // default one but still ahead of x and y.
  t.Attribute(e, "x");
  t.Declare(e, "", "urn:d");
  TNode* y = t.Attribute(e, "y");
  TNode* p1 = t.Declare(e, "p", "urn:p");
  EXPECT_EQ(AttributeNames(e), (Names{"", "p", "x", "y"}));
  UnlinkRaw(p1);
  UnlinkRaw(y);
  // The head of the list is now the default declaration, so this removes a first entry after a
  // middle one and a last one.
  UnlinkRaw(e->attributes());
  EXPECT_EQ(AttributeNames(e), (Names{"x"}));
  // Attributes and declarations have a list of their own and never showed up among the children.
  EXPECT_EQ(e->first(), nullptr);
}

TEST(TreeEditTest, InsertionChecks) {
  HandTree t;
  TNode* doc = t.Document();
  // The declaration is a processing instruction named xml; the cases below depend on it being the
  // document's first child.
  TNode* decl = t.Child(doc, t.Leaf(Kind::kProcessingInstruction, "xml"));
  TNode* root = t.Child(doc, "root");
  TNode* a = t.Child(root, "a");
  TNode* text = t.Child(a, t.Leaf(Kind::kText));
  TNode* attr = t.Attribute(a, "x");
  TNode* loose = t.Element("loose");
  TNode* looseDecl = t.Leaf(Kind::kProcessingInstruction, "xml");
  struct Case {
    const char* what;
    TNode* parent;
    TNode* child;
    // The node that child would take the place of, or null for an append. It matters to the rules
    // about a single root and a leading declaration.
    TNode* replacing;
    Status expected;
  };
  // The rows share nodes such as loose, so they rely on CheckInsertion only answering and linking
  // nothing. The element b is linked under root while the table is built, before the first check
  // runs.
  const Case cases[] = {
      {"element under element", a, loose, nullptr, kOk},
      {"moving within the tree", a, t.Child(root, "b"), nullptr, kOk},
      {"text under the document", doc, t.Leaf(Kind::kText), nullptr, kFail},
      {"CDATA under the document", doc, t.Leaf(Kind::kCData), nullptr, kFail},
      {"entity reference under the document", doc, t.Leaf(Kind::kEntityReference, "e"), nullptr,
       kFail},
      {"comment under the document", doc, t.Leaf(Kind::kComment), nullptr, kOk},
      {"a second root", doc, loose, nullptr, kFail},
      {"a new root in place of the root", doc, loose, root, kOk},
      {"the root appended again", doc, root, nullptr, kOk},
      {"an ancestor below its descendant", a, root, nullptr, kFail},
      {"a node below itself", a, a, nullptr, kFail},
      {"an attribute", root, attr, nullptr, kFail},
      {"the document node", root, doc, nullptr, kFail},
      {"below a text node", text, loose, nullptr, kFail},
      {"a declaration after the first child", doc, looseDecl, nullptr, kFail},
      {"a declaration in place of the first child", doc, looseDecl, decl, kOk},
      {"a declaration in place of a later child", doc, looseDecl, root, kFail},
      {"a declaration under an element", root, looseDecl, nullptr, kFail},
      {"the declaration appended again", doc, decl, nullptr, kFail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckInsertion(c.parent, c.child, c.replacing), c.expected) << c.what;
  }
  // In an empty document an append makes the declaration the first child, which is allowed. Once
  // it is linked, appending it again still leaves it first, unlike in the document above, where
  // root would come before it.
  TNode* alone = t.Document();
  EXPECT_EQ(CheckInsertion(alone, looseDecl, nullptr), kOk);
  t.Child(alone, looseDecl);
  EXPECT_EQ(CheckInsertion(alone, looseDecl, nullptr), kOk) << "the only child, appended again";
}

TEST(TreeEditTest, DepthLimit) {
  HandTree t;
  TNode* doc = t.Document();
  // The document node counts for nothing and its root element is level 1, so this chain ends
  // exactly at the limit.
  TNode* deepest = t.Chain(doc, kMaxElementDepth);
  EXPECT_EQ(ElementLevel(deepest), kMaxElementDepth);
  // An attribute has the level of the element it belongs to.
  EXPECT_EQ(ElementLevel(t.Attribute(deepest, "x")), kMaxElementDepth);
  EXPECT_EQ(CheckInsertion(deepest, t.Element("one-more"), nullptr), kFail);
  // Only elements count towards the depth, so text still fits below the deepest one.
  EXPECT_EQ(CheckInsertion(deepest, t.Leaf(Kind::kText), nullptr), kOk);

  // A detached chain as deep as the limit fits under the document only.
  TNode* top = t.Element("top");
  // With top itself the chain has kMaxElementDepth levels; the comment added next does not change
  // that.
  t.Chain(top, kMaxElementDepth - 1);
  t.Child(top, t.Leaf(Kind::kComment));
  EXPECT_EQ(SubtreeElementLevels(top, kMaxElementDepth), kMaxElementDepth);
  // For a bound of 10 the answer is 11, one past it, which is enough to know that the subtree is
  // too deep without walking the rest.
  EXPECT_EQ(SubtreeElementLevels(top, 10), 11) << "the count stops past the bound";
  EXPECT_EQ(SubtreeElementLevels(t.Leaf(Kind::kText), 10), 0);
  TNode* other = t.Document();
  EXPECT_EQ(CheckInsertion(other, top, nullptr), kOk);
  // Below r, at level 1, the lowest element would reach kMaxElementDepth + 1. The check before
  // this one linked nothing, so the document could still take r as its root.
  EXPECT_EQ(CheckInsertion(t.Child(other, "r"), top, nullptr), kFail);
}

TEST(TreeEditTest, NamespaceScope) {
  HandTree t;
  // <r xmlns="urn:d" xmlns:p="urn:p"><p:a p:x=""/><b xmlns:p="urn:q"><p:c/></b><c/></r>
  TNode* r = t.Element("r", "urn:d");
  t.Declare(r, "", "urn:d");
  TNode* declP = t.Declare(r, "p", "urn:p");
  TNode* a = t.Child(r, "p:a", "urn:p");
  t.Attribute(a, "p:x", "urn:p");
  TNode* b = t.Child(r, "b", "urn:d");
  TNode* declQ = t.Declare(b, "p", "urn:q");
  TNode* c = t.Child(b, "p:c", "urn:q");

  std::string_view uri;
  // The nearest declaration wins: b rebinds p, which hides the one on r from c but not from a.
  EXPECT_EQ(DeclarationInScope(c, "p"), declQ);
  EXPECT_EQ(DeclarationInScope(a, "p"), declP);
  EXPECT_EQ(OwnDeclaration(r, "p"), declP);
  // OwnDeclaration does not look at ancestors, so the default declaration on r is not found from
  // b.
  EXPECT_EQ(OwnDeclaration(b, ""), nullptr);
  // Nothing between c and r declares a default namespace, so the lookup goes past b.
  ASSERT_TRUE(BindingInScope(c, "", uri));
  EXPECT_EQ(uri, "urn:d");
  // The xml prefix is bound by the namespaces standard, without a declaration in the tree.
  ASSERT_TRUE(BindingInScope(c, "xml", uri));
  EXPECT_EQ(uri, kXmlNamespace);
  EXPECT_FALSE(BindingInScope(c, "z", uri));
  EXPECT_EQ(DeclaredPrefix(declP), "p");
  EXPECT_EQ(DeclaredPrefix(r->attributes()), "");

  // Named variables because the table stores their addresses.
  const std::string_view urnP = "urn:p", urnD = "urn:d";
  struct Case {
    const char* what;
    const TNode* element;
    std::string_view prefix;
    // Null asks for any use of the prefix. With a URI, uses already in that namespace do not
    // count: below r, p:a and p:x are in urn:p, and p:c falls under b's own declaration, so the
    // answer is false.
    const std::string_view* uri;
    bool used;
  };
  const Case cases[] = {
      {"an element and an attribute use p", r, "p", nullptr, true},
      {"... all with the URI given", r, "p", &urnP, false},
      {"p below b is another declaration's", b, "p", nullptr, true},
      {"the default namespace", r, "", nullptr, true},
      {"... all with the URI given", r, "", &urnD, false},
      {"an attribute alone", a, "p", nullptr, true},
      {"a prefix nobody writes", r, "z", nullptr, false},
  };
  for (const Case& k : cases) EXPECT_EQ(PrefixUsedInScope(k.element, k.prefix, k.uri), k.used) << k.what;
  // c was the only user of p below b, while b itself has no prefix and so still uses the default
  // namespace.
  UnlinkRaw(c);
  EXPECT_FALSE(PrefixUsedInScope(b, "p"));
  EXPECT_TRUE(PrefixUsedInScope(b, ""));
}

// Writes each binding as prefix=uri, the default namespace with nothing before the equals sign.
// The tests compare whole lists, so the order OuterBindings gives is checked too.
std::vector<std::string> BindingTexts(const TNode* root, bool deep = true) {
  std::vector<Binding> bindings;
  OuterBindings(root, bindings, deep);
  std::vector<std::string> texts;
  for (const Binding& b : bindings) texts.push_back(std::string(b.prefix) + "=" + std::string(b.uri.view()));
  return texts;
}

TEST(TreeEditTest, OuterBindingsAreThoseNoInnerDeclarationProvides) {
  HandTree t;
  // <x:top xmlns:x="urn:x" xmlns="urn:d"> around
  // <s q:at="" xml:lang=""><b xmlns:q="urn:q2"><q:c/></b><d/><x:e y:at=""/><n xmlns=""/></s>
  TNode* top = t.Element("x:top", "urn:x");
  t.Declare(top, "x", "urn:x");
  t.Declare(top, "", "urn:d");
  TNode* s = t.Child(top, "s", "urn:d");
  t.Attribute(s, "q:at", "urn:q1");
  t.Attribute(s, "xml:lang", kXmlNamespace);
  TNode* b = t.Child(s, "b", "urn:d");
  t.Declare(b, "q", "urn:q2");
  t.Child(b, "q:c", "urn:q2");
  t.Child(s, "d", "urn:d");
  TNode* e = t.Child(s, "x:e", "urn:x");
  // Nothing declares y, here or above; its binding can only come from the attribute's own
  // namespace.
  t.Attribute(e, "y:at", "urn:y");
  TNode* n = t.Child(s, "n");
  t.Declare(n, "", "");

  // The q listed is the one on s's attribute. The q in b is bound by b's own declaration and
  // xml:lang needs none, so neither adds an entry.
  EXPECT_EQ(BindingTexts(s), (Names{"=urn:d", "q=urn:q1", "x=urn:x", "y=urn:y"}));
  EXPECT_EQ(BindingTexts(b), (Names{"=urn:d"}));
  EXPECT_EQ(BindingTexts(n), (Names{}));
  // top declares x and the default namespace itself, which leaves only the two prefixes that no
  // declaration provides.
  EXPECT_EQ(BindingTexts(top), (Names{"q=urn:q1", "y=urn:y"}));
}

TEST(TreeEditTest, OuterBindingsOfSubtreesWithFewOrInnerDeclarations) {
  HandTree t;
  // Below <r xmlns:x="urn:x">: one subtree for each way a name is bound.
  TNode* r = t.Element("r");
  t.Declare(r, "x", "urn:x");
  // <plain k="v"><c/></plain>
  TNode* plain = t.Child(r, "plain");
  t.Attribute(plain, "k");
  t.Child(plain, "c");
  // <p:own xmlns:p="urn:p" p:k=""><p:in/></p:own>
  TNode* own = t.Child(r, "p:own", "urn:p");
  t.Declare(own, "p", "urn:p");
  t.Attribute(own, "p:k", "urn:p");
  t.Child(own, "p:in", "urn:p");
  // <dflt xmlns="urn:d"><in/><n xmlns=""/></dflt>
  TNode* dflt = t.Child(r, "dflt", "urn:d");
  t.Declare(dflt, "", "urn:d");
  TNode* in = t.Child(dflt, "in", "urn:d");
  // n turns the default namespace off for itself, so its unprefixed name asks nothing from
  // outside.
  t.Declare(t.Child(dflt, "n"), "", "");
  // <u><v><x:w/></v></u>
  TNode* u = t.Child(r, "u");
  t.Child(t.Child(u, "v"), "x:w", "urn:x");
  // <at x:k=""/>
  TNode* at = t.Child(r, "at");
  t.Attribute(at, "x:k", "urn:x");
  // <l><m xmlns:x="urn:x2"><x:n/></m><x:o/></l>
  TNode* l = t.Child(r, "l");
  // m binds x to another URI for its own subtree. x:o comes after m and must be resolved against
  // the outer x again, so the expected list has urn:x and not urn:x2.
  TNode* m = t.Child(l, "m");
  t.Declare(m, "x", "urn:x2");
  t.Child(m, "x:n", "urn:x2");
  t.Child(l, "x:o", "urn:x");
  // <xl xml:lang=""/>
  TNode* xl = t.Attribute(t.Child(r, "xl"), "xml:lang", kXmlNamespace)->parent();
  // <many xmlns:p0=".." ... xmlns:p19=".."><p0:z p19:k=""><x:y/></p0:z></many>
  TNode* many = t.Child(r, "many");
  // Declares p0 to p19, each bound to a matching URI such as urn:p19.
  for (int i = 0; i < 20; ++i) {
    const std::string p = "p" + std::to_string(i);
    t.Declare(many, p, "urn:" + p);
  }
  // Uses the first and the last of the twenty declarations, and below them x, which is declared
  // further up on r.
  TNode* z = t.Child(many, "p0:z", "urn:p0");
  t.Attribute(z, "p19:k", "urn:p19");
  t.Child(z, "x:y", "urn:x");

  struct Case {
    const char* what;
    const TNode* root;
    // False looks at the root's own name and attributes only: u then needs nothing, though x:w two
    // levels down uses x.
    bool deep;
    Names bindings;
  };
  const Case cases[] = {
      {"no namespace anywhere", plain, true, {}},
      {"a prefix declared on the root", own, true, {}},
      {"the default namespace declared on the root", dflt, true, {}},
      {"the default namespace declared above", in, true, {"=urn:d"}},
      {"a prefix from above, two levels down", u, true, {"x=urn:x"}},
      {"... not counted without the descendants", u, false, {}},
      {"an attribute's prefix from above", at, false, {"x=urn:x"}},
      {"an inner declaration stops at its element", l, true, {"x=urn:x"}},
      {"the xml prefix", xl, true, {}},
      {"many declarations on the way", z, true, {"p0=urn:p0", "p19=urn:p19", "x=urn:x"}},
      {"many declarations, one name from above", many, true, {"x=urn:x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BindingTexts(c.root, c.deep), c.bindings) << c.what;
}

TEST(TreeEditTest, AcceptableBindings) {
  struct Case {
    std::string_view prefix;
    std::string_view uri;
    bool acceptable;
  };
  // Only the default namespace may be bound to an empty URI, which turns it off. The rows also
  // refuse URIs with a space or a non-ASCII character, the prefixes xml and xmlns, and the
  // namespaces reserved for them, even xml with its own URI.
  const Case cases[] = {
      {"", "", true},
      {"", "urn:d", true},
      {"p", "urn:p", true},
      {"p", "", false},
      {"p", "a b", false},
      {"", std::string_view("urn:\xC3\xA9"), false},
      {"xml", kXmlNamespace, false},
      {"p", kXmlNamespace, false},
      {"", kXmlnsNamespace, false},
      {"xmlns", "urn:p", false},
      {"xml", "urn:p", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAcceptableBinding(c.prefix, c.uri), c.acceptable) << c.prefix << "=" << c.uri;
  }
}

}  // namespace
}  // namespace tvx::engine::native
