#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace ostrel::test {

// Where a window is, as its user sees it: the frame's position on the
// screen and the size of the client area inside the frame.
struct TWindowPlace {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Maximized = false;
  bool operator==(const TWindowPlace&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TWindowPlace& place);

// Looks at and acts on another program's window through the window manager,
// as its user would with the frame's buttons and edges.
class TDesktop {
public:
  TDesktop();
  ~TDesktop();
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  // The managed, mapped top-level window of the process; 0 when none came.
  unsigned long WaitForWindowOf(pid_t pid, int timeoutMs);
  TWindowPlace PlaceOf(unsigned long window);
  // Waits for configure and state changes until the place is `expected`.
  bool WaitForPlace(unsigned long window, const TWindowPlace& expected, int timeoutMs);
  bool WaitUntilMaximized(unsigned long window, bool maximized, int timeoutMs);

  void MoveAndSize(unsigned long window, int x, int y, int width, int height);
  void Maximize(unsigned long window, bool maximized);
  void Close(unsigned long window); // the close button: WM_DELETE_WINDOW

  // The screen's size less panels: what a maximized window gets.
  TWindowPlace WorkArea();

private:
  template <class TDone> bool WaitFor(TDone done, int timeoutMs);
  std::vector<long> Property(unsigned long window, const char* name);

  _XDisplay* FDisplay = nullptr;
};

// A program on the test display whose standard output is read line by line
// and whose end can be waited for.
class TProcess {
public:
  explicit TProcess(const std::vector<std::string>& args);
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return FPid; }
  // The next line of output; empty at the end or after the time.
  std::string ReadLine(int timeoutMs);
  // True when it ended with status 0 in time.
  bool WaitForExit(int timeoutMs);

private:
  pid_t FPid = -1;
  int FOutput = -1;
  int FPidFd = -1;
  bool FExited = false;
  std::string FPending;
};

} // namespace ostrel::test
