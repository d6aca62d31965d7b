// Raw libxml2 doing the same work as tarvex in each workload: parse with the
// options tarvex gives its parser, XPath through libxml2, dump to memory.
// This is the floor the other figures are measured from, and the only bench
// code that includes libxml2 headers.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare/inputs.h"
#include "bench/compare/subject.h"

namespace bench {
namespace {

constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_COMPACT;

xmlDoc* Parse(const char* data, size_t size) {
  return xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr, kOptions);
}

// Number of nodes an expression selects from the document, or -1.
int64_t Select(xmlDoc* doc, const char* expression, xmlNode** first) {
  xmlXPathContext* ctx = xmlXPathNewContext(doc);
  if (!ctx) return -1;
  xmlXPathObject* result = xmlXPathEvalExpression(BAD_CAST expression, ctx);
  int64_t n = -1;
  if (result && result->type == XPATH_NODESET) {
    n = result->nodesetval ? result->nodesetval->nodeNr : 0;
    if (first && n > 0) *first = result->nodesetval->nodeTab[0];
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  return n;
}

class Libxml2 final : public Subject {
 public:
  ~Libxml2() override {
    CloseWide();
    if (kept_) xmlFreeDoc(kept_);
  }
  const char* Name() const override { return "libxml2"; }

  bool SmallMessage(const std::string& xml) override {
    xmlDoc* doc = Parse(xml.data(), xml.size());
    if (!doc) return false;
    bool ok = Edit(doc);
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    ok = ok && text != nullptr;
    if (ok) out_.assign(text, text + size);
    xmlFree(text);
    xmlFreeDoc(doc);
    return ok;
  }

  // The boundary after the first "</cmd>", the XML part parsed, the
  // application data kept, and the image put together by size and fill.
  bool CombinedImage(const std::string& image) override {
    static const char kEnd[] = "</cmd>";
    const void* end = memmem(image.data(), image.size(), kEnd, sizeof kEnd - 1);
    if (!end) return false;
    const size_t xmlSize = static_cast<size_t>(static_cast<const char*>(end) - image.data()) +
                           sizeof kEnd - 1;
    xmlDoc* doc = Parse(image.data(), xmlSize);
    if (!doc) return false;
    const size_t appSize = image.size() - xmlSize;
    auto* app = static_cast<uint8_t*>(std::malloc(appSize));
    std::memcpy(app, image.data() + xmlSize, appSize);
    bool ok = Edit(doc);
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    ok = ok && text != nullptr && size >= 1;
    if (ok) {
      const size_t xmlLength = static_cast<size_t>(size) - 1;  // without the final newline
      out_.resize(xmlLength + appSize);
      std::memcpy(out_.data(), text, xmlLength);
      std::memcpy(out_.data() + xmlLength, app, appSize);
    }
    xmlFree(text);
    std::free(app);
    xmlFreeDoc(doc);
    return ok;
  }

  bool LoadCountSerialize(const std::string& xml, LoadCountSave& out) override {
    double t0 = NowNs();
    xmlDoc* doc = Parse(xml.data(), xml.size());
    double t1 = NowNs();
    if (!doc) return false;
    const int64_t count = Select(doc, "//*", nullptr);
    double t2 = NowNs();
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    double t3 = NowNs();
    xmlFree(text);
    xmlFreeDoc(doc);
    out = {t1 - t0, t2 - t1, t3 - t2, static_cast<uint64_t>(count), static_cast<uint64_t>(size)};
    return count > 0 && text != nullptr;
  }

  bool OpenWide(const std::string& xml) override {
    CloseWide();
    wideXml_ = &xml;
    wide_ = Parse(xml.data(), xml.size());
    return wide_ != nullptr;
  }

  // The list: count the child elements, then fill an array of them. The
  // sibling walk: element to next element. No traverser of its own.
  bool WalkChildren(Walk walk, uint64_t& visited, double& ns) override {
    visited = 0;
    if (walk == Walk::kTraverser) return false;
    if (walk == Walk::kDetach) return DetachAll(visited, ns);
    xmlNode* root = xmlDocGetRootElement(wide_);
    EvictCaches();
    const double t0 = NowNs();
    if (walk == Walk::kList) {
      const unsigned long n = xmlChildElementCount(root);
      list_.resize(n);
      for (xmlNode* c = xmlFirstElementChild(root); c; c = xmlNextElementSibling(c))
        list_[visited++] = c;
    } else {
      for (xmlNode* c = xmlFirstElementChild(root); c; c = xmlNextElementSibling(c)) ++visited;
    }
    ns = NowNs() - t0;
    return true;
  }

  void CloseWide() override {
    if (wide_) xmlFreeDoc(wide_);
    wide_ = nullptr;
  }

  bool Keep(const std::string& xml) override {
    kept_ = Parse(xml.data(), xml.size());
    return kept_ != nullptr;
  }

 private:
  // Select the element, read its first text child, set new content.
  static bool Edit(xmlDoc* doc) {
    xmlNode* item = nullptr;
    if (Select(doc, kSmallSelectUtf8, &item) != 1) return false;
    xmlNode* text = item->children;
    while (text && text->type != XML_TEXT_NODE && text->type != XML_CDATA_SECTION_NODE)
      text = text->next;
    if (!text || std::strcmp(reinterpret_cast<const char*>(text->content), kSmallSelectedValue))
      return false;
    xmlNodeSetContent(item, BAD_CAST "changed");
    return true;
  }

  // Unlink and free of every child of a fresh copy, listed before the timed part.
  bool DetachAll(uint64_t& visited, double& ns) {
    xmlDoc* doc = Parse(wideXml_->data(), wideXml_->size());
    if (!doc) return false;
    list_.clear();
    for (xmlNode* c = xmlFirstElementChild(xmlDocGetRootElement(doc)); c; c = xmlNextElementSibling(c))
      list_.push_back(c);
    EvictCaches();
    const double t0 = NowNs();
    for (xmlNode* c : list_) {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    ns = NowNs() - t0;
    visited = list_.size();
    xmlFreeDoc(doc);
    return true;
  }

  std::vector<uint8_t> out_;
  const std::string* wideXml_ = nullptr;
  xmlDoc* wide_ = nullptr;
  std::vector<xmlNode*> list_;
  xmlDoc* kept_ = nullptr;
};

}  // namespace

std::unique_ptr<Subject> MakeLibxml2() { return std::make_unique<Libxml2>(); }

}  // namespace bench
