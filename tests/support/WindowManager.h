#pragma once

#include <sys/types.h>

namespace ostrel::test {

// A window manager (openbox) on the tests' display for as long as the object
// lives, for what depends on one: placement, activation, staying on top.
// Starts none when one runs already.
class TWindowManager {
public:
  TWindowManager();
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  static bool Running();

private:
  pid_t FPid = -1;
};

} // namespace ostrel::test
