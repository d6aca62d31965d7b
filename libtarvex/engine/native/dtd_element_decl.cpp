// <!ELEMENT> declarations. The content model is built as libxml2 builds it
// (binary trees of sequences and choices, with its normalizations of
// occurrence marks) and written as libxml2 writes it, since the written
// form depends on that shape: "(a , (b | c)*)", "(#PCDATA | a)*".
#include <memory>
#include <vector>

#include "libtarvex/engine/native/dtd_errors.h"
#include "libtarvex/engine/native/dtd_subset_parser.h"

namespace tvx::engine::native {
namespace {

// Parses an element's content model into a tree of ContentNode and writes it back from that tree,
// not from the source text. ParseElementDeclaration handles EMPTY and ANY itself and gives a
// bracketed model to ContentParser, where Mixed reads lists that begin with #PCDATA and Children
// reads the rest, calling itself through Particle for inner groups. The nodes belong to a
// ContentModel that lives until the text is written. The parse functions return null on failure,
// with the error recorded in the SubsetParser.
struct ContentNode {
  enum Type : uint8_t { kPCData, kElement, kSequence, kChoice } type = kElement;
  enum Occur : uint8_t { kOnce, kOptional, kMany, kOneOrMore } occur = kOnce;
  std::string name;
  // A group has two children, so a longer list leans to the right: (a,b,c) is a sequence of a and
  // a second sequence of b and c. parent is null at the root and lets WriteContent climb without a
  // stack.
  ContentNode* c1 = nullptr;
  ContentNode* c2 = nullptr;
  ContentNode* parent = nullptr;
};

// Owns the nodes, which refer to each other by plain pointers. Each is allocated on its own, so
// those pointers hold while nodes_ grows and end with the model.
class ContentModel {
 public:
  ContentNode* New(ContentNode::Type type, std::string name = {}) {
    nodes_.push_back(std::make_unique<ContentNode>());
    ContentNode* node = nodes_.back().get();
    node->type = type;
    node->name = std::move(name);
    return node;
  }

 private:
  std::vector<std::unique_ptr<ContentNode>> nodes_;
};

// slot is the parent's own c1 or c2, taken by reference, so both directions are set together. A
// child without its parent set would end WriteContent's climb early, with the text cut short.
void Link(ContentNode* parent, ContentNode*& slot, ContentNode* child) {
  slot = child;
  if (child != nullptr) child->parent = parent;
}

void WriteOccur(std::string& out, const ContentNode* node) {
  switch (node->occur) {
    case ContentNode::kOptional: out += '?'; break;
    case ContentNode::kMany: out += '*'; break;
    case ContentNode::kOneOrMore: out += '+'; break;
    case ContentNode::kOnce: break;
  }
}

bool IsGroup(const ContentNode* node) {
  return node->type == ContentNode::kSequence || node->type == ContentNode::kChoice;
}

// libxml2's xmlDumpElementContent: a group inside another is bracketed
// unless it is of the same kind and occurs once.
void WriteContent(std::string& out, const ContentNode* content) {
  out += '(';
  const ContentNode* cur = content;
  // Goes down through c1, writes a leaf, then climbs until a c2 is still to be visited. For a
  // sequence of a and a repeated choice of b and c, it writes "a", " , ", "(b | c" and, on the
  // climb, ")*"; the outer ")" follows the loop.
  do {
    if (cur == nullptr) return;
    switch (cur->type) {
      case ContentNode::kPCData:
        out += "#PCDATA";
        break;
      case ContentNode::kElement:
        out += cur->name;
        break;
      case ContentNode::kSequence:
      case ContentNode::kChoice:
        // The test for the closing bracket below has to stay in step with this one. (a,(b,c))
        // builds the same tree as (a,b,c) and is written "(a , b , c)".
        if (cur != content && cur->parent != nullptr &&
            (cur->type != cur->parent->type || cur->occur != ContentNode::kOnce)) {
          out += '(';
        }
        cur = cur->c1;
        continue;
    }
    while (cur != content) {
      const ContentNode* parent = cur->parent;
      if (parent == nullptr) return;
      if (IsGroup(cur) && (cur->type != parent->type || cur->occur != ContentNode::kOnce)) out += ')';
      WriteOccur(out, cur);
      if (cur == parent->c1) {
        out += parent->type == ContentNode::kSequence ? " , " : " | ";
        cur = parent->c2;
        break;
      }
      cur = parent;
    }
  } while (cur != content);
  out += ')';
  WriteOccur(out, content);
}

ContentNode::Occur ReadOccur(DtdInput& in) {
  switch (in.Cur()) {
    case '?': in.Skip(1); return ContentNode::kOptional;
    case '*': in.Skip(1); return ContentNode::kMany;
    case '+': in.Skip(1); return ContentNode::kOneOrMore;
    default: return ContentNode::kOnce;
  }
}

bool OptionalOrMany(const ContentNode* node) {
  return node != nullptr && (node->occur == ContentNode::kOptional || node->occur == ContentNode::kMany);
}

// (a | b* | c?)* == (a | b | c)*, and with '+' the same, the group then
// occurring any number of times.
bool DropInnerOccurs(ContentNode* cur) {
  bool found = false;
  // The marks '?' and '*' are removed; a '+' stays. The walk follows c2 alone, so a group in c1
  // loses its own mark but is not entered.
  while (cur != nullptr && cur->type == ContentNode::kChoice) {
    for (ContentNode* child : {cur->c1, cur->c2}) {
      if (OptionalOrMany(child)) {
        child->occur = ContentNode::kOnce;
        found = true;
      }
    }
    cur = cur->c2;
  }
  return found;
}

class ContentParser {
 public:
  ContentParser(SubsetParser& p, ContentModel& model) : p_(p), in_(p.in_), model_(model) {}

  ContentNode* Mixed(uint32_t inputId) {
    ContentNode* ret = nullptr;
    ContentNode* cur = nullptr;
    // The name read last, held back until the next character shows whether it goes in c1 of a
    // further choice or, at the end, in c2 of the current one. (#PCDATA | a | b)* becomes a choice
    // of #PCDATA and a choice of a and b.
    std::string elem;
    in_.Skip(7);  // #PCDATA
    p_.SkipBlanks();
    if (p_.Failed()) return nullptr;
    if (in_.Cur() == ')') {
      if (!SameEntity(inputId)) return nullptr;
      in_.Skip(1);
      ret = model_.New(ContentNode::kPCData);
      if (in_.Cur() == '*') {
        ret->occur = ContentNode::kMany;
        in_.Skip(1);
      }
      return ret;
    }
    if (in_.Cur() == '(' || in_.Cur() == '|') ret = cur = model_.New(ContentNode::kPCData);
    while (in_.Cur() == '|') {
      in_.Skip(1);
      if (elem.empty()) {
        ret = model_.New(ContentNode::kChoice);
        Link(ret, ret->c1, cur);
        cur = ret;
      } else {
        ContentNode* n = model_.New(ContentNode::kChoice);
        Link(n, n->c1, model_.New(ContentNode::kElement, elem));
        Link(cur, cur->c2, n);
        cur = n;
      }
      p_.SkipBlanks();
      elem = p_.ParseName();
      if (p_.Failed()) return nullptr;
      if (elem.empty()) {
        p_.Fail(kErrNameRequired, "xmlParseElementMixedContentDecl : Name expected");
        return nullptr;
      }
      p_.SkipBlanks();
      if (p_.Failed()) return nullptr;
    }
    // With names in the list the '*' is required directly after ')'; only a plain (#PCDATA) may go
    // without.
    if (in_.Cur() == ')' && in_.Peek(1) == '*') {
      if (!elem.empty()) Link(cur, cur->c2, model_.New(ContentNode::kElement, elem));
      if (ret != nullptr) ret->occur = ContentNode::kMany;
      if (!SameEntity(inputId)) return nullptr;
      in_.Skip(2);
      return ret;
    }
    p_.Fail(kErrMixedNotStarted, "MixedContentDecl : '|' or ')*' expected");
    return nullptr;
  }

  ContentNode* Children(uint32_t inputId, int depth) {
    // Bounds the recursion: the outermost group has depth 1 and Particle adds 1 for each inner
    // bracket, so the 129th level is refused.
    if (depth > 128) {
      p_.Fail(kErrElemContentNotFinished, "xmlParseElementChildrenContentDecl : depth " + std::to_string(depth) +
                                              " too deep, use XML_PARSE_HUGE");
      return nullptr;
    }
    ContentNode* ret = nullptr;
    ContentNode* cur = nullptr;
    ContentNode* last = nullptr;
    // The first separator of this group, which the others must match: (a,b|c) fails at '|', while
    // (a,(b|c)) passes since the inner call has its own.
    char type = 0;
    p_.SkipBlanks();
    if (p_.Failed()) return nullptr;
    cur = ret = Particle(depth);
    if (cur == nullptr) return nullptr;
    p_.SkipBlanks();
    if (p_.Failed()) return nullptr;
    while (in_.Cur() != ')') {
      const char c = static_cast<char>(in_.Cur());
      if (c != ',' && c != '|') {
        p_.Fail(kErrElemContentNotFinished, "ContentDecl : ',' '|' or ')' expected");
        return nullptr;
      }
      if (type == 0) {
        type = c;
      } else if (type != c) {
        p_.Fail(kErrSeparatorRequired,
                std::string("xmlParseElementChildrenContentDecl : '") + type + "' expected");
        return nullptr;
      }
      in_.Skip(1);
      ContentNode* op = model_.New(c == ',' ? ContentNode::kSequence : ContentNode::kChoice);
      // At the first separator the sole particle becomes c1 of a new root. Later a new operator
      // goes into c2 of the current one and takes the waiting particle as its c1, which gives the
      // lean to the right.
      if (last == nullptr) {
        Link(op, op->c1, ret);
        ret = cur = op;
      } else {
        Link(cur, cur->c2, op);
        Link(op, op->c1, last);
        cur = op;
        last = nullptr;
      }
      p_.SkipBlanks();
      if (p_.Failed()) return nullptr;
      last = Particle(depth);
      if (last == nullptr) return nullptr;
      p_.SkipBlanks();
      if (p_.Failed()) return nullptr;
    }
    if (cur != nullptr && last != nullptr) Link(cur, cur->c2, last);
    if (!SameEntity(inputId)) return nullptr;
    in_.Skip(1);
    // A group with one particle is that particle's own node, so the mark after ')' has to be
    // combined with one it may already have: (a+)? becomes (a)*, as neither mark alone allows both
    // none and many.
    switch (in_.Cur()) {
      case '?':
        ret->occur = (ret->occur == ContentNode::kOneOrMore || ret->occur == ContentNode::kMany)
                         ? ContentNode::kMany
                         : ContentNode::kOptional;
        in_.Skip(1);
        break;
      case '*':
        ret->occur = ContentNode::kMany;
        DropInnerOccurs(ret);
        in_.Skip(1);
        break;
      // For (a|b|c?)+ the last group holds c?, so the result is (a | b | c)*. For (a?|b|c)+ it
      // holds only b and c, and a keeps its mark: (a? | b | c)+.
      case '+':
        ret->occur = (ret->occur == ContentNode::kOptional || ret->occur == ContentNode::kMany)
                         ? ContentNode::kMany
                         : ContentNode::kOneOrMore;
        // libxml2 starts from the last group made here, not the outer one.
        if (DropInnerOccurs(cur)) ret->occur = ContentNode::kMany;
        in_.Skip(1);
        break;
      default:
        break;
    }
    return ret;
  }

 private:
  // A group in brackets or a name, each with its occurrence mark.
  ContentNode* Particle(int depth) {
    if (in_.Cur() != '(') return Element();
    const uint32_t id = in_.Id();
    in_.Skip(1);
    p_.SkipBlanks();
    ContentNode* group = Children(id, depth + 1);
    if (group != nullptr) p_.SkipBlanks();
    return group;
  }

  ContentNode* Element() {
    std::string name = p_.ParseName();
    if (p_.Failed()) return nullptr;
    if (name.empty()) {
      p_.Fail(kErrElemContentNotStarted, "ContentDecl : Name or '(' expected");
      return nullptr;
    }
    ContentNode* node = model_.New(ContentNode::kElement, std::move(name));
    // Read directly after the name: in "a ?" the blank hides the mark, and Children then refuses
    // '?' as a separator.
    node->occur = ReadOccur(in_);
    return node;
  }

  bool SameEntity(uint32_t inputId) { return p_.SameEntity(inputId, "Element content declaration"); }

  SubsetParser& p_;
  DtdInput& in_;
  ContentModel& model_;
};

}  // namespace

void SubsetParser::ParseElementDeclaration() {
  if (!in_.LookingAt("<!ELEMENT")) return;
  const uint32_t id = in_.Id();
  in_.Skip(9);
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after 'ELEMENT'");
    return;
  }
  const std::string name = ParseName();
  if (Failed()) return;
  if (name.empty()) {
    Fail(kErrNameRequired, "xmlParseElementDecl: no name for Element");
    return;
  }
  if (SkipBlanks() == 0) {
    Fail(kErrSpaceRequired, "Space required after the element name");
    return;
  }
  std::string written = "<!ELEMENT " + name;
  ContentModel model;
  if (in_.LookingAt("EMPTY")) {
    in_.Skip(5);
    written += " EMPTY>\n";
  } else if (in_.LookingAt("ANY")) {
    in_.Skip(3);
    written += " ANY>\n";
  } else if (in_.Cur() == '(') {
    // The group and the whole declaration are checked apart, each against the input where it
    // opened.
    const uint32_t groupId = in_.Id();
    in_.Skip(1);
    SkipBlanks();
    if (Failed()) return;
    ContentParser parser(*this, model);
    const ContentNode* content =
        in_.LookingAt("#PCDATA") ? parser.Mixed(groupId) : parser.Children(groupId, 1);
    if (content == nullptr) {
      if (!Failed()) Fail(kErrPCDataRequired, "MixedContentDecl : '#PCDATA' expected");
      return;
    }
    SkipBlanks();
    written += ' ';
    WriteContent(written, content);
    written += ">\n";
  } else {
    if (in_.Cur() == '%' && in_.InMainText()) {
      Fail(kErrPERefInIntSubset, "PEReference: forbidden within markup decl in internal subset");
    } else {
      Fail(kErrElemContentNotStarted, "xmlParseElementDecl: 'EMPTY', 'ANY' or '(' expected");
    }
    return;
  }
  SkipBlanks();
  if (Failed()) return;
  if (in_.Cur() != '>') {
    Fail(kErrGtRequired, "expected '>'");
    return;
  }
  if (!SameEntity(id, "Element declaration")) return;
  in_.Skip(1);
  dtd_.hasTables = true;
  // A second declaration of the same element is read and checked like the first but not written.
  if (dtd_.declaredElements.insert(name).second) Keep(std::move(written));
}

}  // namespace tvx::engine::native
