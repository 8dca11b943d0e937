#include "play/wx/BrowserHostMsw.h"

#include "app/Main.h"
#include "base/Errors.h"
#include "base/Log.h"

#include <string>
#include <wx/log.h>
#include <wx/msw/registry.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include <shellapi.h>

namespace ostrel {

namespace {

std::wstring Wide(const std::string& text) { return wxString::FromUTF8(text).ToStdWstring(); }

// The system's control renders as the Internet Explorer of years ago unless
// the process asks for more, by its executable's name under the user's own
// feature key, before the first control is made.
void AskForInternetExplorer11() {
  wxRegKey key(wxRegKey::HKCU, "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
  wxChar path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const wxString name = wxString(path, length).AfterLast('\\');
  wxLogNull quiet; // a key that can't be written leaves the control's default; nothing to tell
  if (key.Create(false)) key.SetValue(name, 11000L);
}

} // namespace

// The system's control chooses its own way to draw.
void PrepareBrowserEngine() {}

wxWebView* NewBrowserControl(wxWindow* parent, const wxPoint& position, const wxSize& size) {
  AskForInternetExplorer11();
  // The Edge control where the program was built with it and Windows has
  // its runtime, the system's Internet Explorer control otherwise.
  wxWebView* view = wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, position, size);
  if (!view) throw EOstrelError("No web browser component is available");
  return view;
}

TOpenBrowserFunction& OpenDefaultBrowserFunction() {
  static TOpenBrowserFunction function = [](const std::string& address) {
    const std::wstring file = Wide(address);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No box of the shell's own when nothing is registered for the address.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = MainForm ? MainForm->GetHWND() : nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOW;
    // A machine with no handler for web addresses is worth one log line, no
    // more: the new window was cancelled anyway.
    if (!::ShellExecuteExW(&info)) LogError("Failed to open URL \"" + address + "\" in the default browser.");
  };
  return function;
}

// The control raises the new-window event itself and cancels the window.
void LoadPage(wxWebView& view, const std::string& address) { view.LoadURL(wxString::FromUTF8(address)); }

void RouteNewWindowRequests(wxWebView&) {}

void LogFailedLoads(wxWebView& view) {
  view.Bind(wxEVT_WEBVIEW_ERROR, [](wxWebViewEvent& event) {
    event.Skip();
    if (event.GetInt() != wxWEBVIEW_NAV_ERR_USER_CANCELLED) LogError(event.GetString().utf8_string(), event.GetURL().utf8_string());
  });
}

void FocusPage(wxWebView& view) { view.SetFocus(); }

void RaiseWithoutActivating(wxTopLevelWindow& window) {
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  ::SetWindowPos(window.GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, flags);
  ::SetWindowPos(window.GetHWND(), HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

// A hook on the thread's message queue: it sees each message that a message
// loop takes off the queue before the loop does anything with it, as wx's
// own keyboard handling would otherwise take Tab, Enter and the arrows from
// the page for moving between the window's controls. A handled message
// becomes WM_NULL, which the loop then passes on to no one.
struct TApplicationEvents::THook {
  static LRESULT CALLBACK GetMessageProc(int code, WPARAM removed, LPARAM message) {
    if (code == HC_ACTION && removed == PM_REMOVE && Current && !Current->Running) {
      MSG& msg = *reinterpret_cast<MSG*>(message);
      if (msg.message != WM_NULL && msg.message != WM_QUIT) {
        bool handled = false;
        TMessage wrapped{msg};
        Current->Running = true; // a loop inside the handling (a page's alert box) is not the main loop
        Current->OnMessage(wrapped, handled);
        Current->Running = false;
        if (handled) msg.message = WM_NULL;
      }
    }
    return ::CallNextHookEx(nullptr, code, removed, message);
  }

  explicit THook(TMessageHandler onMessage) : OnMessage(std::move(onMessage)) {
    Handle = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageProc, nullptr, ::GetCurrentThreadId());
    Current = this;
  }
  ~THook() {
    if (Current == this) Current = nullptr;
    if (Handle) ::UnhookWindowsHookEx(Handle);
  }

  static inline THook* Current = nullptr;
  TMessageHandler OnMessage;
  HHOOK Handle = nullptr;
  bool Running = false;
};

TApplicationEvents::TApplicationEvents(TMessageHandler onMessage)
    : FHook(std::make_unique<THook>(std::move(onMessage))) {}

TApplicationEvents::~TApplicationEvents() = default;

} // namespace ostrel
