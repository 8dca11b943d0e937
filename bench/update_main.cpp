// The download of a new version as start-up makes it: the real update window
// with its progress handlers, the body streamed to the next executable. Prints
// the milliseconds from the window's opening to the end of the transfer and
// the process's peak resident memory in KiB.
#include "app/Application.h"
#include "net/Http.h"
#include "tests/support/Measure.h"
#include "update/Updater.h"
#include "update/wx/UpdateForm.h"

#include <chrono>
#include <cstdio>

namespace ostrel {

namespace {

using TClock = std::chrono::steady_clock;

struct TStop {};

// The player's own update window, timed from its opening to the end of the
// transfer, which closes it.
class TBenchWindow : public TUpdateWindow {
public:
  TBenchWindow() : TUpdateWindow(nullptr) {}
  void OpenUpdateWindow() override {
    Opened = TClock::now();
    TUpdateWindow::OpenUpdateWindow();
  }
  void CloseUpdateWindow() override {
    if (Ended == TClock::time_point()) Ended = TClock::now();
    TUpdateWindow::CloseUpdateWindow();
  }
  TClock::time_point Opened, Ended;
};

} // namespace

class TUpdateBench : public TApplication {
public:
  bool OnInit() override {
    if (argc != 3) {
      std::fputs("usage: update_bench CONTENT_BASE SIGNED_EXECUTABLE\n", stderr);
      return false;
    }
    InitApplication();
    return true;
  }

  int OnRun() override {
    THttpClient http;
    TUpdater updater(http, argv[1].ToStdString(), argv[2].ToStdString());
    // Timed to the end of the transfer; the replacement is not the point here.
    updater.OnStep = [](TUpdateStep step) {
      if (step == TUpdateStep::Written) throw TStop{};
    };
    TBenchWindow window;
    try {
      updater.FetchVersionFile();
      updater.UpdateIfDue(window);
      std::fputs("update_bench: nothing was downloaded\n", stderr);
      return 1;
    } catch (const TStop&) {
    } catch (const std::exception& e) {
      std::fprintf(stderr, "update_bench: %s\n", e.what());
      return 1;
    }
    std::printf("%.1f %ld\n", std::chrono::duration<double, std::milli>(window.Ended - window.Opened).count(),
                test::PeakResidentKiB());
    return 0;
  }
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TUpdateBench);
