// No change notification here yet: nothing is watched, so every lookup is
// made again for each use (the checks before notification existed).
#include "platform/change_watch.h"

namespace tvx::platform {

struct ChangeWatch::State {};

ChangeWatch::ChangeWatch() noexcept = default;
ChangeWatch::~ChangeWatch() = default;
bool ChangeWatch::Unchanged() noexcept { return false; }
bool ChangeWatch::Watch(const char16_t*, WatchFor) noexcept { return false; }
bool ChangeWatch::Watches(const char16_t*, WatchFor) const noexcept { return false; }
uint64_t ChangeWatch::Generation() const noexcept { return 0; }
void TurnChangeWatchOffForTesting(bool) noexcept {}

}  // namespace tvx::platform
