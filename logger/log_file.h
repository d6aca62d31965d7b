// Appending records to the log file: one write per record on a descriptor
// opened with O_APPEND, so that several threads and processes can share the
// file without mixing lines, and a record is written whole or not at all (a
// short write is cut off again under a lock on the file); rotation at a size
// limit (path -> path.1 -> path.2 ..., keeping `rotation` old files), made
// safe between processes by the same lock. POSIX: the file is opened without
// following a symbolic link or waiting on a FIFO, written only when it is a
// regular file of the effective user with one name (checked at the opening
// and again whenever a watch on the file and its folder, or the caller
// watching the log for the logger, tells a change, and once a second, when
// the path must still lead to it), and
// created 0600 (after a rotation, with the rotated file's mode). A record
// costs its write: the size for the rotation is counted, and asked of the
// file at every eighth record, once a second and before a rotation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::logger {

// Appends `size` bytes to the file at `nativePath` (created when missing).
// With `maxSize` above 0, a non-empty file that the bytes would take past
// `maxSize` is rotated first. False when the file cannot be written.
bool AppendRecord(const char* nativePath, const char* data, size_t size, uint64_t maxSize,
                  uint32_t rotation) noexcept;

// Closes the file kept open between records (the library's unload does it too).
void CloseLogFile() noexcept;

// The caller of alWrite watches the log at `nativePath` (null: no log) and
// tells every change it sees by calling again: records to that log are then
// checked after each telling and once a second, without a check of the
// logger's own per record. (Windows: records check the file in any case.)
void SetWatchedLog(const char* nativePath) noexcept;

}  // namespace tvx::logger
