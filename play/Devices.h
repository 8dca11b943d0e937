#pragma once

#include <string>

namespace ostrel {

// Whether `deviceFolder` (/dev/dri on Linux) lists a render node
// ("renderD128" and on): a GPU that a browser engine could hand its
// drawings to. False when the folder is missing or can't be read.
bool HasRenderNode(const std::string& deviceFolder);

} // namespace ostrel
