// One library under measurement. Each workload is one call that does the
// whole piece of work once; the harness times calls and takes medians.
// A subject without a counterpart for a step returns false from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

// Phases of W3, in nanoseconds.
struct LoadCountSave {
  double load = 0, count = 0, serialize = 0;
  uint64_t elements = 0;  // what //* counted, to check the subjects agree
  uint64_t bytes = 0;     // size of the serialization
};

// kDetach: every child detached and released, on a fresh copy of the
// document loaded (with the children's handles or pointers listed) before the
// timed part; the copy is freed after it.
enum class Walk { kList, kSiblings, kDetach, kTraverser };

class Subject {
 public:
  virtual ~Subject() = default;
  virtual const char* Name() const = 0;
  // W1: load the small message from bytes, select one element by an
  // attribute predicate, read its value, set a new one, serialize to bytes.
  virtual bool SmallMessage(const std::string& xml) = 0;
  // W2: the same on a combined image (XML text, then application data):
  // divide and load, and write the image back by size query and fill.
  virtual bool CombinedImage(const std::string& image) = 0;
  // W3: load, count //* by XPath, serialize; each phase timed.
  virtual bool LoadCountSerialize(const std::string& xml, LoadCountSave& out) = 0;
  // W4: the document stays loaded between walks.
  virtual bool OpenWide(const std::string& xml) = 0;
  // One walk over the root's child elements; `ns` is its time alone
  // (set-up that the walk needs, such as a traverser document, is not timed;
  // the caches are evicted just before the timed part).
  virtual bool WalkChildren(Walk walk, uint64_t& visited, double& ns) = 0;
  virtual void CloseWide() = 0;
  // Memory: loads the document and keeps it until the subject goes.
  virtual bool Keep(const std::string& xml) = 0;
};

std::unique_ptr<Subject> MakeTarvex();
std::unique_ptr<Subject> MakeLibxml2();
std::unique_ptr<Subject> MakePugixml();

// Monotonic clock in nanoseconds.
double NowNs();

// Writes through a buffer larger than the caches, so that a walk timed next
// meets its nodes in memory whatever the size of its document: W4 compares
// the cost per child at different sizes, and 25,000 children would otherwise
// sit in the cache while 100,000 do not.
void EvictCaches();

}  // namespace bench
