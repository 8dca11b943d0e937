/*
 * Starts Xvfb and then openbox as child processes, and its constructor returns only when both are
 * ready, so a test can open windows at once. Xvfb picks a free display number and reports it
 * through a pipe; the number goes into DISPLAY, which openbox and later X clients of this process
 * read. openbox is a client of the server, so it starts second and is stopped first.
 */
#include "tests/support/TestDisplay.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ostrel::test {

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::chrono::seconds StartTimeout(20);

// Starts a program that goes down with this process, even when it crashes.
pid_t Spawn(std::vector<std::string> args) {
  // argv points into the strings of args, which must not change after this loop. It is built
  // before fork because allocating memory in the child of a threaded process can deadlock.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Their chatter is no part of the test's output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  // Covers the -1 of a program never started: kill with -1 would signal all processes this user
  // may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

int MillisecondsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Xvfb writes its display number to the pipe once it takes connections.
std::string ReadDisplayNumber(int fd, pid_t server) {
  // One deadline for the whole number, not one for each byte read.
  const auto deadline = TClock::now() + StartTimeout;
  std::string number;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of file comes when Xvfb exits, since the constructor has closed its own write end; a
    // server that fails at once does not cost the full 20 seconds.
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  if (number.empty()) {
    Stop(server);
    throw std::runtime_error("Xvfb did not start");
  }
  return number;
}

bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for a single unit of the value, as only the type matters: it stays None when the property
  // is not there.
  XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  return type != None;
}

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the
// root window: waits for that property to appear.
void WaitForWindowManager(pid_t manager) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the test display");
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // Events are asked for before the first look at the property, and XSync makes sure the server
  // has taken the request. A property set before the look is seen by HasProperty, one set after it
  // arrives as an event.
  XSelectInput(display, root, PropertyChangeMask);
  XSync(display, False);
  const auto deadline = TClock::now() + StartTimeout;
  bool managed = HasProperty(display, root, check);
  while (!managed && MillisecondsLeft(deadline) > 0) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, MillisecondsLeft(deadline));
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == check) managed = true;
    }
    if (::waitpid(manager, nullptr, WNOHANG) == manager) break;
  }
  XCloseDisplay(display);
  if (!managed) throw std::runtime_error("openbox did not start on the test display");
}

} // namespace

TTestDisplay::TTestDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // pipe sets no close-on-exec flag, so the write end keeps its number in the child, where
  // -displayfd refers to it. Having written "7" and a newline there, Xvfb is reached as ":7".
  FServer = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                   "-noreset"});
  ::close(fds[1]);
  const std::string number = ReadDisplayNumber(fds[0], FServer);
  ::close(fds[0]);
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  FWindowManager = Spawn({"openbox", "--sm-disable"});
  // No destructor runs for an object whose constructor throws, so both programs are stopped here.
  try {
    WaitForWindowManager(FWindowManager);
  } catch (...) {
    Stop(FWindowManager);
    Stop(FServer);
    throw;
  }
}

TTestDisplay::~TTestDisplay() {
  Stop(FWindowManager);
  Stop(FServer);
}

} // namespace ostrel::test
