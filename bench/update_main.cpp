// The download of a new version as start-up makes it: the real update window
// with its progress handlers, the body streamed to the next executable. Prints
// the milliseconds from the window's opening to the end of the transfer and
// the process's peak resident memory in KiB.
#include "app/Application.h"
#include "net/Http.h"
#include "tests/support/Measure.h"
#include "update/ProgressScale.h"
#include "update/Updater.h"
#include "update/wx/UpdateForm.h"

#include <chrono>
#include <cstdio>

namespace ostrel {

namespace {

using TClock = std::chrono::steady_clock;

struct TStop {};

class TBenchWindow : public IUpdateView {
public:
  void OpenUpdateWindow() override {
    Opened = TClock::now();
    UpdateForm = new TUpdateForm(nullptr);
    UpdateForm->Show();
  }
  void CloseUpdateWindow() override { UpdateFormWorkEnd(); }
  TClock::time_point Opened;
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
    TProgressScale scale;
    TClock::time_point ended;
    http.Events = {[&](std::int64_t expected) { UpdateFormWorkBegin(scale, expected); },
                   [&](std::int64_t received) { UpdateFormWork(scale, received); },
                   [&] {
                     ended = TClock::now();
                     UpdateFormWorkEnd();
                   }};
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
    std::printf("%.1f %ld\n", std::chrono::duration<double, std::milli>(ended - window.Opened).count(),
                test::PeakResidentKiB());
    return 0;
  }
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TUpdateBench);
