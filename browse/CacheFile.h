#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// What the file system says about a path, enough to notice that the file was
// changed, replaced or deleted. A link is looked at itself, not followed.
struct TFileStatus {
  bool Exists = false;
  std::uint32_t Mode = 0; // type bits only
  std::uint64_t Device = 0, Inode = 0;
  std::int64_t Size = 0, ModifiedNs = 0;
  bool operator==(const TFileStatus&) const = default;
};

TFileStatus FileStatus(const std::string& path);

struct TFileContent {
  std::string Bytes;
  TFileStatus Status; // of the file that was read
};

// Reads a thumbnail cache file. Only a regular file is read: a folder, a
// link, a pipe or a device is a file that can't be read, and opening never
// blocks. Raises "Cannot open file "<path>". <cause>".
TFileContent ReadCacheFile(const std::string& path);

// Removes a cache file that was read and found to be no picture, so that the
// next start fetches it again. Only the regular file that was read (`read`:
// the same status) goes, by its name in its own folder: never through
// a link, never anything outside the folder. False when the file is no
// longer that one or can't be removed.
bool RemoveBrokenCacheFile(const std::string& path, const TFileStatus& read);

} // namespace ostrel
