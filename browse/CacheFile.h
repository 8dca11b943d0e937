#pragma once

#include "base/File.h"

#include <string>

namespace ostrel {

// TFileStatus and FileStatus (base/File.h) tell a changed, replaced or
// deleted cache file from the one that was read.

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
