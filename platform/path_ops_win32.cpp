// The path operations through the Windows shell path functions, which work
// on buffers of MAX_PATH units: longer paths fail here.
#include <windows.h>
#include <shlwapi.h>
// The shell header maps these names to its A/W variants; here they are ours.
#undef PathIsFileSpec
#undef PathRemoveFileSpec
#undef PathAppend
#undef PathCombine
#undef PathFindFileName
#undef PathRemoveExtension

#include "platform/path_ops.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

bool Fits(const char16_t* text) noexcept { return text && TextLength(text) < MAX_PATH; }

}  // namespace

bool PathIsFileSpec(const char16_t* path) noexcept {
  return path && ::PathIsFileSpecW(Wide(path)) != FALSE;
}

bool PathIsAbsolute(const char16_t* path) noexcept {
  return path && *path && ::PathIsRelativeW(Wide(path)) == FALSE;
}

bool PathRemoveFileSpec(char16_t* path) noexcept {
  if (!path || !*path) return false;
  return ::PathRemoveFileSpecW(Wide(path)) != FALSE;
}

bool PathAppend(char16_t* path, size_t capacity, const char16_t* more) noexcept {
  if (!path || !more || !Fits(path) || !Fits(more)) return false;
  char16_t work[MAX_PATH];
  CopyText(work, MAX_PATH, path);
  if (!::PathAppendW(Wide(work), Wide(more))) return false;
  return CopyText(path, capacity, work);  // leaves `path` as it was when too long
}

bool PathCombine(char16_t* out, size_t capacity, const char16_t* dir,
                 const char16_t* file) noexcept {
  if (!out || capacity == 0 || (!dir && !file)) return false;
  if ((dir && !Fits(dir)) || (file && !Fits(file))) return false;
  char16_t work[MAX_PATH];
  if (!::PathCombineW(Wide(work), dir ? Wide(dir) : nullptr, file ? Wide(file) : nullptr))
    return false;
  return CopyText(out, capacity, work);
}

bool PathSimplify(char16_t* out, size_t capacity, const char16_t* in) noexcept {
  if (!out || !in || capacity == 0 || !Fits(in)) return false;
  char16_t work[MAX_PATH];
  if (!::PathCanonicalizeW(Wide(work), Wide(in))) return false;
  return CopyText(out, capacity, work);
}

const char16_t* PathFindFileName(const char16_t* path) noexcept {
  if (!path) return nullptr;
  return Utf16(::PathFindFileNameW(Wide(path)));
}

void PathRemoveExtension(char16_t* path) noexcept {
  if (path) ::PathRemoveExtensionW(Wide(path));
}

}  // namespace tvx::platform
