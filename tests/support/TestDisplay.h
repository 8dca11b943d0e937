#pragma once

#include <sys/types.h>

namespace ostrel::test {

// A private X server with a window manager on it, for one test process:
// GUI tests that ctest runs side by side never see each other's windows,
// and placement and stacking behave as on a desktop. DISPLAY points to it
// for as long as the object lives.
class TTestDisplay {
public:
  TTestDisplay();
  ~TTestDisplay();
  TTestDisplay(const TTestDisplay&) = delete;
  TTestDisplay& operator=(const TTestDisplay&) = delete;

private:
  pid_t FServer = -1;
  pid_t FWindowManager = -1;
};

} // namespace ostrel::test
