// Start of a Flash game to its first frame drawn: the wrapper page on the
// program's own scheme (swf fetched by the program from the content server)
// against the same page, Ruffle and swf opened straight from that server.
// Usage: flash_bench HOST:PORT RUNS, one line per page and run, summed up by
// flash.sh; flash_bench --page prints the wrapper page for the peer.
#include "catalog/Address.h"
#include "play/Flash.h"
#include "play/wx/FlashHandler.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Opens `address` and returns the milliseconds to the page's first frame,
// which the page itself stamps; -1 when it never comes.
long long TimeToFirstFrame(wxWebView* browser, const std::string& address) {
  browser->LoadURL("about:blank");
  wxGUIEventLoop blank;
  wxTimer wait;
  // The view's address is the new one at once; the old page, whose stamp
  // the next poll would read, is gone only once the document itself is blank.
  bool checking = false;
  wait.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (checking) return;
    checking = true;
    wxString where;
    if (browser->RunScript("(function () { return location.href; })()", &where) && where == "about:blank") blank.Exit();
    checking = false;
  });
  wait.Start(10);
  blank.Run();
  wait.Stop();

  const long long start = NowMs();
  browser->LoadURL(wxString::FromUTF8(address));
  long long frame = -1;
  bool asking = false;
  wxGUIEventLoop loop;
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (asking) return;
    asking = true;
    wxString result;
    if (browser->RunScript("(function () { return String(window.ostrelFirstFrame); })()", &result) &&
        result != "undefined")
      result.ToLongLong(&frame);
    asking = false;
    if (frame >= 0 || NowMs() - start > 60000) loop.Exit();
  });
  poll.Start(20);
  loop.Run();
  return frame < 0 ? -1 : frame - start;
}

} // namespace

class TBench : public wxApp {
public:
  bool OnInit() override {
    if (argc < 3) {
      std::fputs("usage: flash_bench HOST:PORT RUNS\n", stderr);
      return false;
    }
    const std::string host = argv[1].utf8_string();
    const int runs = std::stoi(argv[2].utf8_string());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "flash_bench");
    wxWebView* browser = wxWebView::New(frame, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxSize(480, 360));
    ostrel::RegisterFlashHandler(*browser, ostrel::ContentBaseAddress(host),
                                 [](std::string_view file) { return file == "starcatcher.swf"; });
    frame->SetClientSize(480, 360);
    frame->Show();
    CallAfter([=, this] {
      const std::string program = ostrel::FlashWrapperAddress("starcatcher.swf");
      const std::string server = "http://" + host + "/play.html?swf=starcatcher.swf";
      for (int i = 0; i < runs; ++i) {
        // Alternating, so that both see the same machine.
        std::printf("program %lld\n", TimeToFirstFrame(browser, program));
        std::printf("server %lld\n", TimeToFirstFrame(browser, server));
        std::fflush(stdout);
      }
      frame->Destroy();
      ExitMainLoop();
    });
    return true;
  }
};

wxIMPLEMENT_APP_NO_MAIN(TBench);

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--page") {
    std::fputs(ostrel::FlashWrapperPage().c_str(), stdout);
    return 0;
  }
  return wxEntry(argc, argv);
}
