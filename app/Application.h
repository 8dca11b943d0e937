#pragma once

#include <wx/app.h>

namespace ostrel {

// What the program and the GUI tests share: names, picture formats, and the
// error box at the edge of the event loop.
class TApplication : public wxApp {
public:
  // Before the toolkit starts: the browser engine's way to draw is settled
  // while nothing else runs.
  TApplication();

  // An error that left a handler: shown in the error box, and the program
  // goes on. A box asked for during a paint waits until the paint is over.
  bool OnExceptionInMainLoop() override;
  void OnUnhandledException() override;

protected:
  void InitApplication();
};

} // namespace ostrel
