/*
 * Looks for a "renderD" name in a folder; a match ends the search, since a later name would
 * overwrite found.
 */
#include "play/Devices.h"

#include "base/FileSystem.h"

namespace ostrel {

bool HasRenderNode(const std::string& deviceFolder) {
  bool found = false;
  ForEachFileIn(deviceFolder, [&](std::string_view name) {
    found = name.starts_with("renderD");
    return !found;
  });
  return found;
}

} // namespace ostrel
