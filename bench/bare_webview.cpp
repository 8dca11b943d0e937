// The simplest program that shows the advertisement: one wxWebView in a
// frame, nothing else. The anchor the player's start-up, idle CPU and memory
// are measured against.
//
//   bare_webview URL WIDTH HEIGHT [stay]
//
// The view gets WIDTH x HEIGHT pixels (the player's browser area). Prints the
// wall clock (ns since the epoch) once the frame's first paint is done, then
// ends; with "stay" it keeps showing the page until it is killed.
#include "bench/FirstFrame.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>

class TBareApp : public wxApp {
public:
  bool OnInit() override {
    if (argc < 4) {
      std::fputs("usage: bare_webview URL WIDTH HEIGHT [stay]\n", stderr);
      return false;
    }
    long width = 0, height = 0;
    argv[2].ToLong(&width);
    argv[3].ToLong(&height);
    const bool stay = argc > 4 && argv[4] == "stay";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare");
    wxWebView* view = wxWebView::New(frame, wxID_ANY, argv[1]);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(static_cast<int>(width), static_cast<int>(height));
    OnFirstFrame(*frame, [frame, stay, this] {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      std::fflush(stdout);
      if (!stay) CallAfter([frame] { frame->Close(true); });
    });
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(TBareApp);
