// pugixml doing the same work: how fast a DOM library in C++ can be.
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare/inputs.h"
#include "bench/compare/subject.h"

namespace bench {
namespace {

// pugixml may hand over its output in pieces, so write appends each one. Text must be cleared
// before a save, or the new document would follow the last one.
struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// parse_default alone leaves the XML declaration out of the tree; the second flag keeps it as a
// node, so it is there to be saved again.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration;
// Raw output adds no indentation or line breaks. format_no_declaration only stops pugixml from
// adding a declaration of its own; one kept by kParse is still written.
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

class Pugixml final : public Subject {
 public:
  const char* Name() const override { return "pugixml"; }

  bool SmallMessage(const std::string& xml) override {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), kParse)) return false;
    if (!Edit(doc)) return false;
    writer_.text.clear();
    doc.save(writer_, "", kFormat);
    return !writer_.text.empty();
  }

  bool CombinedImage(const std::string& image) override {
    static const char kEnd[] = "</cmd>";
    // The boundary is the first </cmd> in the bytes, found without parsing, so the XML part must
    // not hold that tag before its end.
    const void* end = memmem(image.data(), image.size(), kEnd, sizeof kEnd - 1);
    if (!end) return false;
    // sizeof counts the terminating zero, hence the minus 1. For <cmd>x</cmd> and 4 data bytes the
    // tag starts at 6, xmlSize is 6 + 6 = 12 and appSize is 4.
    const size_t xmlSize = static_cast<size_t>(static_cast<const char*>(end) - image.data()) +
                           sizeof kEnd - 1;
    pugi::xml_document doc;
    if (!doc.load_buffer(image.data(), xmlSize, kParse)) return false;
    const size_t appSize = image.size() - xmlSize;
    auto* app = static_cast<uint8_t*>(std::malloc(appSize));
    std::memcpy(app, image.data() + xmlSize, appSize);
    // A failed edit is only noted here, so that app is still freed before the return.
    bool ok = Edit(doc);
    writer_.text.clear();
    doc.save(writer_, "", kFormat);
    out_.resize(writer_.text.size() + appSize);
    std::memcpy(out_.data(), writer_.text.data(), writer_.text.size());
    std::memcpy(out_.data() + writer_.text.size(), app, appSize);
    std::free(app);
    return ok;
  }

  bool LoadCountSerialize(const std::string& xml, LoadCountSave& out) override {
    double t0 = NowNs();
    pugi::xml_document doc;
    const bool loaded = doc.load_buffer(xml.data(), xml.size(), kParse);
    double t1 = NowNs();
    if (!loaded) return false;
    const size_t count = doc.select_nodes("//*").size();
    double t2 = NowNs();
    writer_.text.clear();
    doc.save(writer_, "", kFormat);
    // doc is destroyed after this reading, so releasing the tree is in none of the phases.
    double t3 = NowNs();
    out = {t1 - t0, t2 - t1, t3 - t2, count, writer_.text.size()};
    return count > 0;
  }

  bool OpenWide(const std::string& xml) override {
    // Only the address is kept: DetachAll reads the text again, so the caller's string must
    // outlive those walks.
    wideXml_ = &xml;
    return static_cast<bool>(wide_.load_buffer(xml.data(), xml.size(), kParse));
  }

  bool WalkChildren(Walk walk, uint64_t& visited, double& ns) override {
    visited = 0;
    if (walk == Walk::kTraverser) return false;
    if (walk == Walk::kDetach) return DetachAll(visited, ns);
    const pugi::xml_node root = wide_.document_element();
    EvictCaches();
    const double t0 = NowNs();
    if (walk == Walk::kList) {
      // Two passes, one to size list_ and one to fill it; visited starts at 0, serves as the index
      // and ends as n.
      size_t n = 0;
      for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        n += c.type() == pugi::node_element;
      list_.resize(n);
      for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) list_[visited++] = c;
    } else {
      for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        visited += c.type() == pugi::node_element;
    }
    ns = NowNs() - t0;
    return true;
  }

  void CloseWide() override { wide_.reset(); }

  bool Keep(const std::string& xml) override {
    return static_cast<bool>(kept_.load_buffer(xml.data(), xml.size(), kParse));
  }

 private:
  static bool Edit(pugi::xml_document& doc) {
    pugi::xml_node item = doc.select_node(kSmallSelectUtf8).node();
    // Comparing the old value first makes a wrong selection fail instead of being edited; no match
    // gives a null item, which fails too.
    if (!item || std::strcmp(item.child_value(), kSmallSelectedValue) != 0) return false;
    return item.text().set("changed");
  }

  // Removal of every child of a fresh copy, listed before the timed part.
  bool DetachAll(uint64_t& visited, double& ns) {
    pugi::xml_document doc;
    if (!doc.load_buffer(wideXml_->data(), wideXml_->size(), kParse)) return false;
    pugi::xml_node root = doc.document_element();
    list_.clear();
    // Handles are collected first because remove_child destroys the node, after which its next
    // sibling cannot be asked for. Only the local doc changes, so wide_ keeps its children.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) list_.push_back(c);
    EvictCaches();
    const double t0 = NowNs();
    for (const pugi::xml_node& c : list_) root.remove_child(c);
    ns = NowNs() - t0;
    visited = list_.size();
    return true;
  }

  StringWriter writer_;
  const std::string* wideXml_ = nullptr;
  std::vector<uint8_t> out_;
  pugi::xml_document wide_;
  std::vector<pugi::xml_node> list_;
  pugi::xml_document kept_;
};

}  // namespace

std::unique_ptr<Subject> MakePugixml() { return std::make_unique<Pugixml>(); }

}  // namespace bench
