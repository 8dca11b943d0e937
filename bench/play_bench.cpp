// Game play figures, in one run against nginx on loopback:
// - the application-wide event filter: a burst of 100,000 non-keyboard
//   events through the main window's filter against the same burst without
//   it (goal: at most 1.05 times);
// - the pause's tick at 0 to the game page's load event, against the same
//   page loaded by a bare wxWebView (goal: at most 1.1 times).
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/Thumbnail.h"
#include "browse/wx/GameList.h"
#include "play/wx/BrowserHost.h"
#include "play/wx/Progress.h"
#include "tests/support/Nginx.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

namespace ostrel {

namespace {

using TClock = std::chrono::steady_clock;

constexpr int PageWidth = 640, PageHeight = 480; // the game page's size in the catalog

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the event loop until `done` holds.
void RunUntil(const std::function<bool()>& done) {
  if (done()) return;
  wxGUIEventLoop loop;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done()) loop.Exit();
  });
  timer.Start(1);
  loop.Run();
}

// A wxWebView's load of `address`, from the call to its load event, in ms.
// Timed in the event's own handler, which also ends the wait: a loop that
// looked for the load now and then would add up to its interval to each
// figure.
double TimeLoad(wxWebView* view, const std::string& address, const std::function<void()>& navigate) {
  wxGUIEventLoop loop;
  std::optional<TClock::time_point> loaded;
  const auto onLoaded = [&](wxWebViewEvent& event) {
    event.Skip();
    if (loaded || event.GetURL().utf8_string() != address) return;
    loaded = TClock::now();
    if (loop.IsRunning()) loop.Exit();
  };
  view->Bind(wxEVT_WEBVIEW_LOADED, onLoaded);
  const auto start = TClock::now();
  navigate();
  if (!loaded) loop.Run();
  view->Unbind(wxEVT_WEBVIEW_LOADED, onLoaded);
  return std::chrono::duration<double, std::milli>(*loaded - start).count();
}

void Load(wxWebView* view, const std::string& address) {
  TimeLoad(view, address, [&] { view->LoadURL(wxString::FromUTF8(address)); });
}

// 100,000 events of the kinds that pass the filter most: mouse moves and
// timer ticks, to the list and the strip. Nanoseconds per event.
double Burst() {
  constexpr int Events = 100000;
  wxTimer timer;
  wxWindow* targets[] = {MainForm->ListBox, MainForm->PaintBox};
  const auto start = TClock::now();
  for (int i = 0; i < Events; ++i) {
    // A fresh event each time: the filter sees an event only once.
    wxWindow* target = targets[i & 1];
    if (i % 4 < 3) {
      wxMouseEvent move(wxEVT_MOTION);
      move.SetEventObject(target);
      move.SetX(i & 63);
      target->GetEventHandler()->ProcessEvent(move);
    } else {
      wxTimerEvent tick(timer);
      tick.SetEventObject(target);
      target->GetEventHandler()->ProcessEvent(tick);
    }
  }
  return std::chrono::duration<double, std::nano>(TClock::now() - start).count() / Events;
}

} // namespace

class TPlayBench : public TApplication {
public:
  bool OnInit() override {
    InitApplication();
    ErrorBoxFunction() = [](const wxString& text, const wxString&, const wxString&) {
      std::fprintf(stderr, "error box: %s\n", text.utf8_str().data());
    };
    FServer = std::make_unique<test::TNginx>();
    FServer->Put("installed_flash.php", "ok");
    const std::string size = std::to_string(PageWidth) + " " + std::to_string(PageHeight);
    FServer->Put("_flashers_/info.txt", "Game - game.html " + size + "\r\n");
    FServer->Put("_flashers_/game.jpg", bench::Thumbnail()); // a real picture: the strip draws as for a player
    FServer->Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
    std::string page = "<html><head><title>game</title></head><body><canvas width=" + std::to_string(PageWidth) +
                       " height=" + std::to_string(PageHeight) + "></canvas>";
    for (int i = 0; i < 200; ++i) page += "<p>line " + std::to_string(i) + "</p>";
    FServer->Put("_flashers_/game.html", page + "</body></html>");
    CreateWindowSet({FServer->HostAndPort(), FServer->HostAndPort(), {}});
    ShowMainWindow();
    CallAfter([this] {
      Run();
      MainForm->Close(true);
      ExitMainLoop();
    });
    return true;
  }

private:
  void Run() {
    const int rounds = 9;
    RunUntil([] { return MainForm->IsShownOnScreen(); });

    // The filter: the same bursts with it and, removed for the moment, without it.
    std::vector<double> with, without;
    Burst(); // warm-up
    for (int r = 0; r < rounds; ++r) {
      with.push_back(Burst());
      MainForm->ApplicationEvents.reset();
      without.push_back(Burst());
      MainForm->ApplicationEvents = std::make_unique<TApplicationEvents>(
          [](TMessage& msg, bool& handled) { MainForm->ApplicationEventsMessage(msg, handled); });
    }
    const double w = Median(with), wo = Median(without);
    std::printf("event filter: %.1f ns per event with it, %.1f ns without (median of %d bursts of 100,000)\n", w, wo,
                rounds);
    std::printf("event filter ratio: %.3f (goal: at most 1.05)\n", w / wo);

    // The game start: the tick at 0 to the game page's load event, against a
    // bare view. Both show the whole page at its size: the main window as
    // large as a maximized one, the bare frame just large enough.
    MainForm->SetSize(1024, 768);
    const std::string base = FServer->Address("/_flashers_/");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "peer");
    wxWebView* bare = wxWebView::New(frame, wxID_ANY, wxWebViewDefaultURLStr);
    frame->SetClientSize(PageWidth, PageHeight);
    frame->Show();
    // Each load takes some 10 ms and single loads scatter by a third: with
    // 31 of them the ratio still moved by a fifth from run to run.
    const int loads = 201;
    std::vector<double> start, peer;
    const auto gameStart = [&] {
      Load(MainForm->WebBrowser, base + "ad.html");
      ProgressForm->Timer.Stop();
      ProgressForm->FCount.Activate();
      for (int i = 0; i < 29; ++i) ProgressForm->Timer.Notify();
      return TimeLoad(MainForm->WebBrowser, base + "game.html", [] { ProgressForm->Timer.Notify(); });
    };
    const auto peerLoad = [&] {
      Load(bare, base + "ad.html");
      return TimeLoad(bare, base + "game.html", [&] { bare->LoadURL(wxString::FromUTF8(base + "game.html")); });
    };
    for (int r = 0; r <= loads; ++r) {
      // Each goes first in every other round: the load after another one
      // finds the machine's caches and clocks as that one left them.
      double s, p;
      if (r % 2) {
        p = peerLoad();
        s = gameStart();
      } else {
        s = gameStart();
        p = peerLoad();
      }
      if (r == 0) continue; // warm-up
      start.push_back(s);
      peer.push_back(p);
    }
    const wxSize game = MainForm->WebBrowser->GetSize(), peerSize = bare->GetSize();
    frame->Destroy();
    const double s = Median(start), p = Median(peer);
    std::printf("game start: %.2f ms from the tick at 0 to the page's load event, bare wxWebView %.2f ms (median of %d;"
                " views %dx%d and %dx%d)\n",
                s, p, loads, game.x, game.y, peerSize.x, peerSize.y);
    std::printf("game start ratio: %.3f (goal: at most 1.1)\n", s / p);
    std::fflush(stdout);
  }

  std::unique_ptr<test::TNginx> FServer;
};

} // namespace ostrel

wxIMPLEMENT_APP(ostrel::TPlayBench);
