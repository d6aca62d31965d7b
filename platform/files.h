// File services on UTF-16 paths. Paths are converted to the native form here
// and nowhere else. Results are 0 or the C runtime's error number (errno).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tvx::platform {

// UTF-8 file name on Linux; "" (no file) for a path with an unpaired surrogate.
std::string NativePath(const char16_t* path);

struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  uint64_t size = 0;
};

int GetFileStatus(const char16_t* path, FileStatus& status) noexcept;
bool FileExists(const char16_t* path) noexcept;
bool IsDirectory(const char16_t* path) noexcept;
// True when the caller (its effective identity) may open the file for writing.
bool MayWriteFile(const char16_t* path) noexcept;

// Opens with a C runtime mode string ("rb", ...); null with `error` set on
// failure. An open for reading does not wait for a FIFO's writer.
FILE* OpenFile(const char16_t* path, const char* mode, int& error) noexcept;

// The most a document load reads: what the parser can take in one piece.
inline constexpr uint64_t kMaxDocumentFileBytes = 0x7FFFFFFF;
// The most a configuration file (INI, the HKEY_LOCAL_MACHINE file) may hold.
inline constexpr uint64_t kMaxConfigFileBytes = 1 << 20;

// Reads a whole file of at most `maxBytes` bytes: EFBIG past that, found
// from a regular file's size before reading and from any other file (a pipe,
// a device) one read past the bound. The open does not wait for a FIFO's
// writer or a device; a pipe that has a writer is then read to its end.
// With `regularOnly`, anything but a regular file gives EINVAL unread.
// `bytes` is empty on failure.
int ReadWholeFile(const char16_t* path, std::string& bytes,
                  uint64_t maxBytes = kMaxDocumentFileBytes, bool regularOnly = false) noexcept;

// Saves `size` bytes as the whole content of the file at `path`, keeping
// what the file it replaces has. A symbolic link is followed and stays; a
// device or FIFO is written directly; a folder gives EISDIR. An existing
// regular file is replaced only when the caller can open it for writing
// (else that open's error, EACCES, and the file unchanged). The new text
// goes to a new file beside it, renamed over it, with the old file's owner,
// group and mode, so that a failure leaves the previous file whole. Where
// that cannot keep them (the file belongs to another user and the caller is
// not root, the file has more than one hard link, the folder cannot be
// written, the temporary name would be too long), the text is written
// through the existing file instead: the new size reserved first, then
// written, the rest cut off, and the old content put back should a write
// fail. A set-user-ID or set-group-ID bit never passes to a file whose owner
// or group changed. With noOverwrite, an existing file is never replaced:
// the call fails with EEXIST, decided atomically. Windows: written beside
// the target and moved over it.
int WriteFileAtomic(const char16_t* path, const void* data, size_t size,
                    bool noOverwrite = false) noexcept;

#ifndef _WIN32
// The same for a native (byte) file name, for programs whose names come from
// the command line.
int WriteNativeFile(const char* nativePath, const void* data, size_t size,
                    bool noOverwrite = false) noexcept;
#endif

}  // namespace tvx::platform
