#include "play/wx/BrowserHostGtk.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "play/Devices.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/webview.h>
#include <wx/window.h>

namespace ostrel {

namespace {

// WebKit's network process has the web process ended when a page's first
// request for a site reaches it before the browser's own word that the
// site may be loaded; on a busy machine that happens now and then when
// two loads follow closely. WebKit then reloads the last page that was
// shown (often about:blank) in a new process and reports neither the end
// nor the dropped load. What the program asked for is kept until its
// page commits, so it can be asked for again.
constexpr std::string_view BlankPage = "about:blank";

struct TPageLoads {
  std::string Address;  // asked for, until a page other than the blank one commits
  bool Shown = false;   // a page has committed: before that, the address passes through "" anyway
  bool Lost = false;    // dropped with the process; asked for again once WebKit's reload is done
  bool Repeated = false;
};

TPageLoads& PageLoads(WebKitWebView* view) {
  return *static_cast<TPageLoads*>(g_object_get_data(G_OBJECT(view), "ostrel-page-loads"));
}

void Repeat(WebKitWebView* view) {
  TPageLoads& loads = PageLoads(view);
  loads.Lost = false;
  loads.Repeated = true;
  LogError("The browser lost the page while loading it; loading it again", loads.Address);
  webkit_web_view_load_uri(view, loads.Address.c_str());
}

// Once a page has been shown, the view's address empties only when its
// web process has gone.
void AddressChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  TPageLoads& loads = PageLoads(view);
  const gchar* uri = webkit_web_view_get_uri(view);
  if ((uri && *uri) || !loads.Shown || loads.Address.empty() || loads.Repeated || loads.Lost) return;
  loads.Lost = true;
  // Where WebKit reloads nothing (a hidden view, too many ends in a row),
  // no load finishes to wait for.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* view = static_cast<WebKitWebView*>(data);
        if (PageLoads(view).Lost && !webkit_web_view_is_loading(view)) Repeat(view);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

void PageLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  TPageLoads& loads = PageLoads(view);
  if (loads.Lost) {
    if (event == WEBKIT_LOAD_FINISHED) Repeat(view);
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  loads.Shown = true;
  // The blank page the view opens with commits while the first address
  // asked for may still be on its way.
  const gchar* uri = webkit_web_view_get_uri(view);
  if (loads.Address == BlankPage || !uri || uri != BlankPage) loads.Address.clear();
}

} // namespace

void PrepareBrowserEngine() {
  // On a machine without a GPU, WebKit's renderer for GPU buffers composites
  // each page through GL in software: an animated page then keeps several
  // cores busy, and setting it up is a large part of the control's creation.
  // Drawn without it, the same page takes about a quarter of that.
  if (!HasRenderNode("/dev/dri")) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

wxWebView* NewBrowserControl(wxWindow* parent, const wxPoint& position, const wxSize& size) {
  wxWebView* view = wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, position, size);
  if (!view) throw EOstrelError("No web browser component is available (WebKitGTK)");
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  g_object_set_data_full(G_OBJECT(native), "ostrel-page-loads", new TPageLoads,
                         [](gpointer p) { delete static_cast<TPageLoads*>(p); });
  g_signal_connect(native, "notify::uri", G_CALLBACK(AddressChanged), nullptr);
  g_signal_connect(native, "load-changed", G_CALLBACK(PageLoadChanged), nullptr);
  return view;
}

void LoadPage(wxWebView& view, const std::string& address) {
  TPageLoads& loads = PageLoads(static_cast<WebKitWebView*>(view.GetNativeBackend()));
  loads.Address = address;
  loads.Lost = loads.Repeated = false;
  view.LoadURL(wxString::FromUTF8(address));
}

TOpenBrowserFunction& OpenDefaultBrowserFunction() {
  static TOpenBrowserFunction function = [](const std::string& address) {
    // wx tells of a failure in a modal box of its own. A machine with no
    // handler for web addresses (a minimal install) is worth one log line,
    // no more: the new window was cancelled anyway.
    bool opened = false;
    {
      const wxLogNull quiet;
      opened = wxLaunchDefaultBrowser(wxString::FromUTF8(address));
    }
    if (!opened) LogError("Failed to open URL \"" + address + "\" in the default browser.");
  };
  return function;
}

namespace {

// No view for the new window: WebKit then cancels it. The address goes to
// the control's own new-window event.
WebKitWebView* CreateWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* view = static_cast<wxWebView*>(data);
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  wxWebViewEvent event(wxEVT_WEBVIEW_NEWWINDOW, view->GetId(), wxString::FromUTF8(uri ? uri : ""), wxString());
  event.SetEventObject(view);
  view->HandleWindowEvent(event);
  return nullptr;
}

gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  // wx reports these as errors of their own kind (not as cancelled), and
  // without the error's code: told apart here.
  const bool replaced = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!replaced) LogError(error->message, uri ? uri : "");
  return FALSE; // the browser shows its error page as before
}

} // namespace

void RouteNewWindowRequests(wxWebView& view) {
  // wxWidgets 3.2 answers a script's window.open with the view itself,
  // on which WebKitGTK 2.50 aborts the process; ours answers with none.
  auto* native = static_cast<WebKitWebView*>(view.GetNativeBackend());
  const guint create = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  g_signal_handlers_disconnect_matched(native, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA), create, 0,
                                       nullptr, nullptr, &view);
  g_signal_connect(native, "create", G_CALLBACK(CreateWebView), &view);
}

void LogFailedLoads(wxWebView& view) {
  g_signal_connect(view.GetNativeBackend(), "load-failed", G_CALLBACK(LoadFailed), nullptr);
}

void FocusPage(wxWebView& view) {
  view.SetFocus();
  // wx focuses the scrolled window around WebKit's view and hands the focus
  // on to the view only in its own focus-in event, which a window that is
  // not active does not get: the keys would then go to the scrolled window.
  gtk_widget_grab_focus(GTK_WIDGET(view.GetNativeBackend()));
}

void RaiseWithoutActivating(wxTopLevelWindow& window) {
  if (GdkWindow* gdk = gtk_widget_get_window(window.GetHandle())) gdk_window_raise(gdk);
}

// Keyboard events only: WebKit has had them before wx makes events of them.
struct TApplicationEvents::THook : wxEventFilter {
  explicit THook(TMessageHandler onMessage) : OnMessage(std::move(onMessage)) { wxEvtHandler::AddFilter(this); }
  ~THook() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    // Every event of the program passes here: the others go on at the cost
    // of a type test.
    if (!IsKeyboardEvent(event)) return Event_Skip;
    bool handled = false;
    TMessage msg{event};
    OnMessage(msg, handled);
    return handled ? Event_Processed : Event_Skip;
  }

  TMessageHandler OnMessage;
};

TApplicationEvents::TApplicationEvents(TMessageHandler onMessage)
    : FHook(std::make_unique<THook>(std::move(onMessage))) {}

TApplicationEvents::~TApplicationEvents() = default;

bool IsKeyboardEvent(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  return type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR || type == wxEVT_KEY_UP;
}

bool IsKeyboardEventFor(const wxEvent& event, const wxWindow* window) {
  if (!IsKeyboardEvent(event)) return false;
  for (auto* w = wxDynamicCast(event.GetEventObject(), wxWindow); w; w = w->GetParent())
    if (w == window) return true;
  return false;
}

} // namespace ostrel
