// tarvex through its exported C functions, as a caller uses it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare/inputs.h"
#include "bench/compare/subject.h"
#include "zyrkaltarvex.h"

namespace bench {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class Tarvex final : public Subject {
 public:
  ~Tarvex() override {
    CloseWide();
    DeleteDoc(kept_);
  }
  const char* Name() const override { return "tarvex"; }

  bool SmallMessage(const std::string& xml) override { return Request(xml, 0); }
  bool CombinedImage(const std::string& image) override { return Request(image, 1); }

  bool LoadCountSerialize(const std::string& xml, LoadCountSave& out) override {
    uint32_t rc = 0;
    image_.reset();  // the last image is freed untimed, as libxml2's dump is
    double t0 = NowNs();
    HTVXDOC doc = CreateDocByBin(Bytes(xml), xml.size(), 0, &rc);
    double t1 = NowNs();
    if (!doc) return false;
    uint64_t count = 0;
    // With no array to fill, the call only counts, so there are no handles to release.
    bool ok = SelectNodes(doc, u"//*", nullptr, 0, &count) == RC_OK;
    double t2 = NowNs();
    ok = ok && WriteImage(doc);
    double t3 = NowNs();
    DeleteDoc(doc);
    // Filled in even when a phase failed, and imageSize_ may then be that of an earlier image, so
    // out is a result only when true is returned.
    out = {t1 - t0, t2 - t1, t3 - t2, count, imageSize_};
    return ok;
  }

  bool OpenWide(const std::string& xml) override {
    CloseWide();
    // A copy, since Traverse and DetachAll load the text again after this call has returned.
    wideXml_ = xml;
    uint32_t rc = 0;
    wide_ = CreateDocByBin(Bytes(xml), xml.size(), 0, &rc);
    wideRoot_ = wide_ ? GetDocumentElement(wide_, &rc) : nullptr;
    return wideRoot_ != nullptr;
  }

  bool WalkChildren(Walk walk, uint64_t& visited, double& ns) override {
    visited = 0;
    if (walk == Walk::kTraverser) return Traverse(visited, ns);
    if (walk == Walk::kDetach) return DetachAll(visited, ns);
    uint32_t rc = 0;
    EvictCaches();
    const double t0 = NowNs();
    if (walk == Walk::kList) {
      uint64_t stored = 0;
      const uint64_t n = GetAllChildElements(wideRoot_, nullptr, 0, &stored, &rc);
      handles_.resize(n);
      GetAllChildElements(wideRoot_, handles_.data(), n, &stored, &rc);
      for (uint64_t i = 0; i < stored; ++i) DeleteNode(handles_[i]);
      visited = stored;
    } else {
      for (PNODE node = GetFirstChild(wideRoot_, &rc); node != nullptr;) {
        ++visited;
        // The next sibling is asked for through node's handle, so it is fetched before that handle
        // is released.
        PNODE next = GetNextSibling(node, &rc);
        DeleteNode(node);
        node = next;
      }
    }
    ns = NowNs() - t0;
    // A sibling walk ends with a call that finds no further node, so its last rc is not taken as a
    // failure.
    return rc == RC_OK || walk == Walk::kSiblings;
  }

  void CloseWide() override {
    DeleteNode(wideRoot_);
    DeleteDoc(wide_);
    // Nulled so that a second call, from OpenWide or the destructor, does not release the same
    // handles again.
    wideRoot_ = nullptr;
    wide_ = nullptr;
  }

  bool Keep(const std::string& xml) override {
    uint32_t rc = 0;
    kept_ = CreateDocByBin(Bytes(xml), xml.size(), 0, &rc);
    return kept_ != nullptr;
  }

 private:
  bool Request(const std::string& bytes, uint32_t withAppData) {
    uint32_t rc = 0;
    HTVXDOC doc = CreateDocByBin(Bytes(bytes), bytes.size(), withAppData, &rc);
    if (!doc) return false;
    PNODE selected[4] = {};
    uint64_t count = 0;
    bool ok = SelectNodes(doc, kSmallSelect, selected, 4, &count) == RC_OK && count == 1;
    if (ok) {
      char16_t value[64];
      // The old value's returned length is checked before the new value is set; a wrong one skips
      // both the change and the serialization.
      ok = GetElementValue(selected[0], value, 64, &rc) == 8 && rc == RC_OK &&
           SetElementValue(selected[0], u"changed", 0) == RC_OK;
    }
    // Runs after a failure too, as handles may have been stored by then; the limit of 4 keeps a
    // larger count inside the array.
    for (uint64_t i = 0; i < count && i < 4; ++i) DeleteNode(selected[i]);
    ok = ok && WriteImage(doc);
    DeleteDoc(doc);
    return ok;
  }

  // The two-call protocol: size query, then fill of a buffer the caller
  // allocates for the size (as libxml2's dump allocates its own).
  bool WriteImage(HTVXDOC doc) {
    uint32_t rc = 0;
    const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &rc);
    if (rc != RC_OK) return false;
    // malloc runs before reset frees the old block, so both exist for a moment unless the caller
    // emptied image_ first.
    image_.reset(static_cast<uint8_t*>(std::malloc(size)));
    imageSize_ = size;
    // The fill must report the size the query gave; a null image_ stops before the call.
    return image_ && GetXMLandAppDataBin(doc, image_.get(), size, &rc) == size && rc == RC_OK;
  }

  // A traverser document of its own for each walk: it owns every traverser
  // it hands out until it is closed, so it is made and closed outside the
  // timed part.
  bool Traverse(uint64_t& visited, double& ns) {
    HTVXDOC doc = nullptr;
    HXPTRAVERSER root = nullptr;
    if (xpCreateDoc(&doc, &root, nullptr, Bytes(wideXml_), wideXml_.size(), nullptr) != RC_OK)
      return false;
    EvictCaches();
    const double t0 = NowNs();
    for (HXPTRAVERSER t = xpGetChild(root, nullptr); t != nullptr; t = xpListGetNext(t)) ++visited;
    ns = NowNs() - t0;
    xpCloseDoc(doc);
    return true;
  }

  // Detach and release of every child of a fresh copy, through handles
  // listed before the timed part.
  bool DetachAll(uint64_t& visited, double& ns) {
    uint32_t rc = 0;
    HTVXDOC doc = CreateDocByBin(Bytes(wideXml_), wideXml_.size(), 0, &rc);
    PNODE root = doc ? GetDocumentElement(doc, &rc) : nullptr;
    uint64_t stored = 0;
    // If the load fails, root is null, n and stored stay 0 and the timed loop does nothing; the
    // answer then rests on rc.
    const uint64_t n = root ? GetAllChildElements(root, nullptr, 0, &stored, &rc) : 0;
    handles_.resize(n);
    if (root) GetAllChildElements(root, handles_.data(), n, &stored, &rc);
    bool ok = rc == RC_OK;
    EvictCaches();
    const double t0 = NowNs();
    for (uint64_t i = 0; i < stored; ++i) {
      // RemoveElement stands left of && so that it runs for every handle; with ok first, one
      // failure would skip the remaining removals and shorten the time.
      ok = RemoveElement(handles_[i]) == RC_OK && ok;
      DeleteNode(handles_[i]);
    }
    ns = NowNs() - t0;
    visited = stored;
    DeleteNode(root);
    DeleteDoc(doc);
    return ok;
  }

  // Matches the std::malloc in WriteImage; the default deleter would use delete.
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> image_;
  uint64_t imageSize_ = 0;
  std::string wideXml_;
  HTVXDOC wide_ = nullptr;
  PNODE wideRoot_ = nullptr;
  // Scratch for the kList walk and DetachAll, which each refill it. The handles are released
  // before the walk returns, so old entries must not be used.
  std::vector<PNODE> handles_;
  HTVXDOC kept_ = nullptr;
};

}  // namespace

std::unique_ptr<Subject> MakeTarvex() { return std::make_unique<Tarvex>(); }

}  // namespace bench
