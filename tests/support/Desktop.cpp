/*
 * Drives another program's window from a test over its own X connection, and runs such programs.
 * TDesktop reads window properties and sends the window manager the same requests a pager would;
 * these return at once, so a test follows them with one of the waits. The waits share one loop
 * that sleeps until an X event arrives and then reads the state afresh. TProcess starts the
 * program, gives the pid by which TDesktop finds its window, and reads its output and its end with
 * time limits.
 */
#include "tests/support/Desktop.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

namespace {

using TClock = std::chrono::steady_clock;

// Never below zero: poll takes a negative time as "wait for good".
int MillisecondsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const TWindowPlace& p) {
  return out << "(" << p.X << ", " << p.Y << ") " << p.Width << " x " << p.Height
             << (p.Maximized ? " maximized" : "");
}

TDesktop::TDesktop() : FDisplay(XOpenDisplay(nullptr)) {
  if (!FDisplay) throw std::runtime_error("cannot open the test display");
  // Property changes of the root window: the window manager's client list.
  XSelectInput(FDisplay, DefaultRootWindow(FDisplay), PropertyChangeMask);
}

TDesktop::~TDesktop() { XCloseDisplay(FDisplay); }

// Empty when the property is missing or isn't made of 32-bit items. Xlib hands such items over as
// an array of long, even where long has 64 bits, hence the cast to long and not to a 32-bit type.
// The 1024 limits the read to that many items.
std::vector<long> TDesktop::Property(unsigned long window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(FDisplay, window, XInternAtom(FDisplay, name, False), 0, 1024, False, AnyPropertyType,
                         &type, &format, &items, &after, &data) == Success &&
      data && format == 32)
    values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
  if (data) XFree(data);
  return values;
}

// Runs until `done` holds, woken by every event that reaches this client.
template <class TDone>
bool TDesktop::WaitFor(TDone done, int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The events' contents don't matter, they only wake the loop; `done` asks the server for the
    // current state. XPending also sends out requests that are still buffered.
    while (XPending(FDisplay)) {
      XEvent event;
      XNextEvent(FDisplay, &event);
    }
    // Tested before the time, so `done` gets a check even with a timeout of 0, and a last one
    // after the final poll.
    if (done()) return true;
    if (MillisecondsLeft(deadline) == 0) return false;
    pollfd p{ConnectionNumber(FDisplay), POLLIN, 0};
    ::poll(&p, 1, MillisecondsLeft(deadline));
  }
}

unsigned long TDesktop::WaitForWindowOf(pid_t pid, int timeoutMs) {
  unsigned long found = 0;
  WaitFor(
      [&] {
        // A window counts once it belongs to the process, is viewable and has its frame extents
        // set. PlaceOf subtracts those extents, so a window taken earlier could be reported at the
        // wrong place.
        for (const long client : Property(DefaultRootWindow(FDisplay), "_NET_CLIENT_LIST")) {
          const std::vector<long> owner = Property(client, "_NET_WM_PID");
          XWindowAttributes attributes;
          if (owner.empty() || owner[0] != pid || !XGetWindowAttributes(FDisplay, client, &attributes) ||
              attributes.map_state != IsViewable || Property(client, "_NET_FRAME_EXTENTS").size() != 4)
            continue;
          found = static_cast<unsigned long>(client);
          // From now on its configure and state changes wake the waits.
          XSelectInput(FDisplay, found, StructureNotifyMask | PropertyChangeMask);
          return true;
        }
        return false;
      },
      timeoutMs);
  return found;
}

TWindowPlace TDesktop::PlaceOf(unsigned long window) {
  TWindowPlace place;
  Window root, child;
  int x, y;
  unsigned width, height, border, depth;
  // The x and y given here are relative to the parent, which is usually the window manager's
  // frame, so they are not used. The client area's corner is translated to the root window
  // instead. An unreadable geometry gives an all-zero place.
  if (!XGetGeometry(FDisplay, window, &root, &x, &y, &width, &height, &border, &depth)) return place;
  XTranslateCoordinates(FDisplay, window, root, 0, 0, &place.X, &place.Y, &child);
  const std::vector<long> frame = Property(window, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
  if (frame.size() == 4) {
    // From the client area's corner to the frame's: a client at (105, 130) with 5 on the left and
    // 30 on top gives (100, 100).
    place.X -= static_cast<int>(frame[0]);
    place.Y -= static_cast<int>(frame[2]);
  }
  place.Width = static_cast<int>(width);
  place.Height = static_cast<int>(height);
  // The vertical state stands for both, as Maximize sets and clears the two together.
  const long vertical = static_cast<long>(XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  for (const long state : Property(window, "_NET_WM_STATE"))
    if (state == vertical) place.Maximized = true;
  return place;
}

// The whole place is compared, Maximized too: an `expected` that leaves it at false isn't met by a
// maximized window of the same size.
bool TDesktop::WaitForPlace(unsigned long window, const TWindowPlace& expected, int timeoutMs) {
  return WaitFor([&] { return PlaceOf(window) == expected; }, timeoutMs);
}

bool TDesktop::WaitUntilMaximized(unsigned long window, bool maximized, int timeoutMs) {
  return WaitFor(
      [&] {
        const TWindowPlace place = PlaceOf(window), area = WorkArea();
        if (place.Maximized != maximized) return false;
        // The state changes first and the frame after it. The windows the
        // tests restore are far smaller than the screen.
        if (maximized) return place.X == area.X && place.Y == area.Y && place.Width == area.Width;
        // In a work area of 1280 x 800, a restored window has to be under 1180 x 700.
        return place.Width < area.Width - 100 && place.Height < area.Height - 100;
      },
      timeoutMs);
}

namespace {

// Window manager requests go to the root window with these two masks, which is how the window
// manager gets to see them; `window` inside the event names the target. XSendEvent only buffers,
// so without the flush the request could stay here while the test waits.
void SendToRoot(_XDisplay* display, unsigned long window, const char* message, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

} // namespace

void TDesktop::MoveAndSize(unsigned long window, int x, int y, int width, int height) {
  // North-west gravity, x, y, width and height given, asked for by the user.
  const long flags = NorthWestGravity | 0xF00 | (2 << 12);
  // The flags come to 0x2F01: gravity 1, the four "value given" bits 0xF00, and source 2 shifted
  // to 0x2000.
  SendToRoot(FDisplay, window, "_NET_MOVERESIZE_WINDOW", {flags, x, y, width, height});
}

// The first value is the action, 1 to add and 0 to remove. Both directions go in one message, so
// the window doesn't pass through a half-maximized state. The 2 marks the request as the user's.
void TDesktop::Maximize(unsigned long window, bool maximized) {
  SendToRoot(FDisplay, window, "_NET_WM_STATE",
             {maximized ? 1 : 0, static_cast<long>(XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
              static_cast<long>(XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
}

// Goes to the window itself, not the root. With no event mask, the server delivers it to the
// client that created the window, which then closes in its own way and can still save its state.
void TDesktop::Close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(FDisplay, window, False, NoEventMask, &event);
  XFlush(FDisplay);
}

TWindowPlace TDesktop::WorkArea() {
  // The property holds four numbers for each virtual desktop; the first four belong to the first
  // one.
  const std::vector<long> area = Property(DefaultRootWindow(FDisplay), "_NET_WORKAREA");
  if (area.size() < 4) return {};
  return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]), static_cast<int>(area[3])};
}

TProcess::TProcess(const std::vector<std::string>& args) {
  // Close-on-exec keeps the pipe's own descriptors out of the program, which gets just the copy on
  // its standard output.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Only async-signal-safe calls between fork and exec: the toolkit runs threads.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("cannot start " + args[0]);
  if (FPid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The write end is closed here first, or a read would never report the end of the output.
  FOutput = fds[0];
  // Left at -1 when the call fails; WaitForExit then returns false at once.
  FPidFd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0)); // its end wakes a poll
}

TProcess::~TProcess() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (!FExited) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  ::close(FOutput);
  if (FPidFd >= 0) ::close(FPidFd);
}

std::string TProcess::ReadLine(int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read can bring several lines. After "a\nb\nc", this call returns "a", the next returns
    // "b" without reading, and "c" waits in FPending for its line break.
    if (const size_t end = FPending.find('\n'); end != std::string::npos) {
      std::string line = FPending.substr(0, end);
      FPending.erase(0, end + 1);
      return line;
    }
    pollfd p{FOutput, POLLIN, 0};
    if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return "";
    char buf[256];
    const ssize_t n = ::read(FOutput, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    FPending.append(buf, static_cast<size_t>(n));
  }
}

// The descriptor turns readable when the process ends, so the waitpid after the poll doesn't
// block. An end by a signal or with another status gives false, as a time-out does.
bool TProcess::WaitForExit(int timeoutMs) {
  pollfd p{FPidFd, POLLIN, 0};
  if (FPidFd < 0 || ::poll(&p, 1, timeoutMs) <= 0) return false;
  int status = 0;
  FExited = ::waitpid(FPid, &status, 0) == FPid;
  return FExited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ostrel::test
