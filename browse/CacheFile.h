#pragma once

#include "base/File.h"

#include <string>

namespace ostrel {

struct TFileContent {
  std::string Bytes;
  TFileStatus Status; // of the file that was read
};

// Reads a thumbnail cache file. Only a regular file is read: a folder, a
// link, a pipe or a device is a file that can't be read, and opening never
// blocks. Raises "Cannot open file "<path>". <cause>".
TFileContent ReadCacheFile(const std::string& path);

} // namespace ostrel
