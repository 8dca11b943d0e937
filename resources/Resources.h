#pragma once

#include <cstddef>

namespace ostrel::resources {

// A file compiled into the program.
struct TResource {
  const unsigned char* Data;
  std::size_t Size;
};

extern const TResource SplashPng; // 400 x 300, with an alpha channel
extern const TResource Icon16Png;
extern const TResource Icon32Png;
extern const TResource Icon48Png;

} // namespace ostrel::resources
