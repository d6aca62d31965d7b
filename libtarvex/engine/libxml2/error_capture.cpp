/*
 * Swaps the thread's two fallback handlers of libxml2 for the life of an object. The constructor
 * saves the current pair before setting its own, and the destructor restores it, so nested
 * captures must end in reverse order.
 */
#include "libtarvex/engine/libxml2/error_capture.h"

#include <libxml/globals.h>

namespace tvx::engine::detail {
namespace {
void IgnoreStructured(void*, xmlError*) {}
void IgnoreGeneric(void*, const char*, ...) {}
}  // namespace

ScopedErrorCapture::ScopedErrorCapture(xmlStructuredErrorFunc sink, void* context) noexcept
    : savedStructured_(xmlStructuredError),
      savedStructuredContext_(xmlStructuredErrorContext),
      savedGeneric_(xmlGenericError),
      savedGenericContext_(xmlGenericErrorContext) {
  // Without a sink, structured errors are swallowed.
  xmlSetStructuredErrorFunc(context, sink != nullptr ? sink : IgnoreStructured);
  xmlSetGenericErrorFunc(nullptr, IgnoreGeneric);
}

ScopedErrorCapture::~ScopedErrorCapture() {
  xmlSetStructuredErrorFunc(savedStructuredContext_, savedStructured_);
  xmlSetGenericErrorFunc(savedGenericContext_, savedGeneric_);
}

}  // namespace tvx::engine::detail
