// A test-only hook for the all-or-nothing edits of the native engine, built
// into the tests and never into the library.
#include "libtarvex/engine/engine_testing.h"
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine {

void FailLibxmlAllocation(uint64_t k) noexcept { native::FailAllocation(k); }
bool LibxmlAllocationFailed() noexcept { return native::AllocationFailed(); }

}  // namespace tvx::engine
