#include "libtarvex/engine/native/output_buffer.h"

#include <memory>
#include <utility>

namespace tvx::engine::native {
namespace {

// The kept buffer; `ended` once the thread's storage is going, after which
// nothing is kept (a text released later is freed).
thread_local std::string* kept = nullptr;
thread_local bool ended = false;

struct KeptBufferOwner {
  ~KeptBufferOwner() {
    ended = true;
    delete kept;
    kept = nullptr;
  }
};
thread_local KeptBufferOwner owner;

void GiveBack(std::string* bytes) noexcept {
  if (!ended && kept == nullptr && bytes->capacity() <= kMaxKeptOutput) {
    (void)owner;  // constructed with this thread's first kept buffer
    bytes->clear();
    kept = bytes;
    return;
  }
  delete bytes;
}

}  // namespace

std::string TakeOutputBuffer() noexcept {
  std::string bytes;
  if (kept != nullptr) {
    bytes.swap(*kept);
    delete kept;
    kept = nullptr;
  }
  return bytes;
}

SerializedText KeepOutputBuffer(std::string bytes) {
  auto* held = new std::string(std::move(bytes));
  const char* data = held->data();
  const size_t size = held->size();
  // Should the owner's own block fail, the deleter has already given the
  // buffer back: nothing else may free it.
  std::shared_ptr<const void> owner(held, [](const void* p) {
    GiveBack(static_cast<std::string*>(const_cast<void*>(p)));
  });
  return SerializedText{std::move(owner), data, size};
}

}  // namespace tvx::engine::native
