// A sequence of flat-API calls decoded from the input over one document:
// walking, creating, appending, removing, replacing, cloning, values and
// attributes, selections, the image, handle deletion in any order and
// DeleteDoc while handles are still held (they stay usable). Each image
// written must load back to an equal tree (fuzz/round_trip.h). Handles live in
// a small pool; an empty slot passes null, which must be refused cleanly.
#include <cstdint>
#include <string>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_documents.h"
#include "api/api.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/round_trip.h"
#include "include/zyrkaltarvex.h"

using tvx::fuzz::Check;
using tvx::fuzz::FuzzInput;

namespace {

// Turns the input into at most 64 edits of one document that starts as the fixed image. Session
// reads a byte to choose each call, takes its node arguments from twelve slots and stores the
// handles it gets back in slots the input also chooses, so later steps work on earlier results.
// The destructor reads from the same input to choose the release order.
constexpr size_t kSlots = 12;
constexpr int kMaxSteps = 64;

const char16_t* const kNames[] = {u"item", u"p:group", u"sub", u"new", u"id", u"a", u"p:x"};
const char16_t* const kPaths[] = {u"//item", u"/cmd/*", u"//@*", u"//text()", u"//p:group",
                                  u"..", u"node()", u"//sub[1]"};

class Session {
 public:
  Session(FuzzInput& in) : in_(in) {
    uint32_t code = 99;
    doc_ = CreateDocByBin(tvx::fuzz::FixedImageBytes(), tvx::fuzz::kFixedImage.size(), 1, &code);
    Check(doc_ != nullptr);
  }
  ~Session() {
    // Release the handles in an order the input picks, the document first or last.
    if (in_.Flag()) DropDocument();
    // The list is rebuilt each round so that the input chooses among occupied slots only. Each
    // Drop empties one, so the loop ends even when the input has run out; Below then answers 0 and
    // the lowest held slot goes first.
    while (true) {
      std::vector<size_t> held;
      for (size_t i = 0; i < kSlots; ++i)
        if (slots_[i]) held.push_back(i);
      if (held.empty()) break;
      Drop(held[in_.Below(static_cast<uint32_t>(held.size()))]);
    }
    // After an earlier DropDocument, here or in a step, doc_ is null and this passes null to
    // DeleteDoc.
    DropDocument();
  }

  void Step() {
    uint32_t code = 99;
    // One byte modulo 22 picks the call: 43 gives 21, the only value that reaches the default
    // case.
    switch (in_.Below(22)) {
      case 0: Put(GetDocumentElement(doc_, &code)); break;
      case 1: Put(GetFirstChild(Pick(), &code)); break;
      case 2: Put(GetNextSibling(Pick(), &code)); break;
      case 3: Put(GetParentNode(Pick(), &code)); break;
      case 4: {
        PNODE at = Pick();
        std::u16string name = NameText();
        Put(CreateElement(at, name.c_str(), in_.Flag() ? u"urn:p" : nullptr, &code));
        break;
      }
      case 5: {
        PNODE at = Pick();
        std::u16string name = NameText(), value = in_.Text(24);
        Put(CreateElementWithValue(at, name.c_str(), value.c_str(), nullptr, in_.Flag(), &code));
        break;
      }
      case 6: {
        // Declarators in one statement are evaluated left to right, so the first byte always picks
        // the parent. Two Pick() calls written as arguments would have no fixed order, and a saved
        // input could replay differently under another compiler.
        PNODE parent = Pick(), child = Pick();
        Put(AppendChild(parent, child, &code));
        break;
      }
      case 7: RemoveElement(Pick()); break;
      case 8: {
        PNODE parent = Pick(), with = Pick(), old = Pick();
        Put(ReplaceChild(parent, with, old, &code));
        break;
      }
      case 9: {
        PNODE at = Pick();
        std::u16string value = in_.Text(24);
        SetElementValue(at, value.c_str(), in_.Flag());
        break;
      }
      case 10: {
        PNODE at = Pick();
        std::u16string name = NameText(), value = in_.Text(16);
        SetAttribute(at, name.c_str(), value.c_str());
        break;
      }
      case 11: {
        PNODE at = Pick();
        std::u16string name = NameText();
        RemoveAttribute(at, name.c_str());
        break;
      }
      case 12: Attributes(); break;
      case 13: {
        PNODE attribute = Pick();
        std::u16string value = in_.Text(16);
        PutAttributeValue(attribute, value.c_str());
        break;
      }
      case 14: Drop(in_.Below(kSlots)); break;
      case 15: Put(CloneElement(Pick(), in_.Flag(), &code)); break;
      case 16: ReadStrings(Pick()); break;
      case 17: Children(); break;
      case 18: Select(); break;
      case 19: DropDocument(); break;
      case 20: Image(); break;
      default: NodeHasCData(Pick()); break;
    }
  }

 private:
  PNODE Pick() { return slots_[in_.Below(kSlots)]; }
  // The pool owns the node from here on, and the handle it displaces is released. A null result
  // returns before a slot is read, so a failed call uses up no input and evicts nothing.
  void Put(PNODE node) {
    if (!node) return;
    size_t slot = in_.Below(kSlots);
    DeleteNode(slots_[slot]);
    slots_[slot] = node;
  }
  // Clearing the slot keeps a later Pick from returning a released handle and the destructor from
  // releasing it twice.
  void Drop(size_t slot) {
    DeleteNode(slots_[slot]);
    slots_[slot] = nullptr;
  }
  // Later steps pass the null document on to the calls that take one, while handles in the pool
  // remain usable as arguments.
  void DropDocument() {
    DeleteDoc(doc_);
    doc_ = nullptr;
  }
  std::u16string NameText() {
    // A byte divisible by 4 selects free text, which may be empty or malformed as a name; the
    // others select from the table.
    if (in_.Below(4) == 0) return in_.Text(12);
    return kNames[in_.Below(std::size(kNames))];
  }

  // Takes the handles of a listing into free slots; the rest are released.
  void TakeList(std::vector<PNODE>& nodes, uint64_t got) {
    // The loop is bounded by the array and not by got, so a larger count cannot read past it.
    // Entries from got on must still be null, as the callers initialised them; after a refused
    // call got is 0 and the whole array is checked. Put lets the input choose the slot, so a long
    // listing can evict its own earlier handles.
    for (uint64_t i = 0; i < nodes.size(); ++i) {
      if (i < got) Put(nodes[i]);
      else Check(nodes[i] == nullptr);
    }
  }

  void Attributes() {
    PNODE at = Pick();
    uint64_t n = 0;
    uint32_t code = 99;
    const uint64_t count = GetAttributes(at, nullptr, 0, &n, &code);
    if (code != RC_OK || count == 0) return;
    // With three attributes the array has three or four entries, the fourth to show that nothing
    // is written beyond the count, or two after the resize below.
    std::vector<PNODE> list(count + in_.Below(2), nullptr);
    if (in_.Flag()) list.resize(count - 1);  // a short array is refused, nothing written
    GetAttributes(at, list.data(), list.size(), &n, &code);
    TakeList(list, code == RC_OK ? n : 0);
  }

  void Children() {
    PNODE at = Pick();
    uint64_t n = 0;
    uint32_t code = 99;
    const bool byName = in_.Flag();
    // The name is read even when byName is false, so both branches use the input alike.
    const std::u16string name = NameText();
    const uint64_t count = byName ? GetElementsByElementName(at, name.c_str(), nullptr, 0, &n, &code)
                                  : GetAllChildElements(at, nullptr, 0, &n, &code);
    if (code != RC_OK || count == 0) return;
    std::vector<PNODE> list(count, nullptr);
    if (byName) GetElementsByElementName(at, name.c_str(), list.data(), count, &n, &code);
    else GetAllChildElements(at, list.data(), count, &n, &code);
    TakeList(list, code == RC_OK ? n : 0);
  }

  void Select() {
    const std::u16string path = in_.Flag() ? in_.Text(24) : kPaths[in_.Below(std::size(kPaths))];
    PNODE nodes[4] = {};
    uint64_t n = 0;
    uint32_t rc = in_.Flag() ? SelectNodes(doc_, path.c_str(), nodes, std::size(nodes), &n)
                             : SelectNodesInElement(Pick(), path.c_str(), nodes, std::size(nodes), &n);
    std::vector<PNODE> list(nodes, nodes + std::size(nodes));
    TakeList(list, rc == RC_OK ? n : 0);
  }

  // String results through buffers of the input's size, short ones included.
  void ReadStrings(PNODE at) {
    const uint64_t units = in_.Below(40);
    // The extra unit is a guard outside the size passed on. With units 5, a text of four units
    // ends with its terminator at buf[4] and buf[5] must still be '#'. With units 0 the getter
    // receives a null buffer.
    std::vector<TVCHAR> buf(units + 1, u'#');
    uint32_t code = 99;
    uint64_t (*const getters[])(PNODE, TVCHAR*, uint64_t, uint32_t*) = {
        GetElementName, GetElementValue, GetElementText, GetAttributeName, GetAttributeValue};
    auto* getter = getters[in_.Below(std::size(getters))];
    const uint64_t len = getter(at, units ? buf.data() : nullptr, units, &code);
    if (code == RC_OK && units && len) Check(len < units && buf[len] == u'\0');
    Check(buf[units] == u'#');  // never past the size given
  }

  void Image() {
    uint32_t code = 99;
    const uint64_t size = GetXMLandAppDataBin(doc_, nullptr, 0, &code);
    if (code == RC_OK) {
      // One byte more than the announced size, so that a write past the end changes the 0xA5
      // guard.
      std::vector<uint8_t> image(size + 1, 0xA5);
      Check(GetXMLandAppDataBin(doc_, image.data(), size, &code) == size && code == RC_OK);
      Check(image[size] == 0xA5);
      tvx::fuzz::CheckRoundTrip(*tvx::api::FlatDoc(doc_)->EngineDocument());
    }
    const std::u16string app = in_.Text(8);
    // The size is in bytes, two for each unit. The data is set after the image was taken, so only
    // a later Image step can write it out.
    SetAppData(doc_, reinterpret_cast<const uint8_t*>(app.data()), app.size() * 2);
  }

  FuzzInput& in_;
  HTVXDOC doc_ = nullptr;
  PNODE slots_[kSlots] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Must be declared before session: locals are destroyed in reverse order, and the destructor of
  // Session still reads from it.
  FuzzInput in(data, size);
  Session session(in);
  for (int i = 0; i < kMaxSteps && !in.Empty(); ++i) session.Step();
  return 0;
}
