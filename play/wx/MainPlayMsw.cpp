// The main window's message hook under wxMSW: Tab, Enter, the arrows and
// the page's accelerator keys reach the page in the system's browser control.
#include "app/Main.h"

#include "play/wx/BrowserHostMsw.h"

#include <exdisp.h>
#include <oleidl.h>
#include <wx/msw/webview_ie.h>
#include <wx/webview.h>

namespace ostrel {

namespace {

constexpr WPARAM EnterKey = 13; // also the carriage-return character

// The control's automation object asked for its in-place active object;
// empty when the control has none (yet).
std::shared_ptr<void> InPlaceActiveObject(wxWebView& browser) {
  auto* control = static_cast<IWebBrowser2*>(browser.GetNativeBackend());
  IDispatch* application = nullptr;
  if (!control || FAILED(control->get_Application(&application)) || !application) return nullptr;
  IOleInPlaceActiveObject* object = nullptr;
  const HRESULT found = application->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&object));
  application->Release();
  if (FAILED(found) || !object) return nullptr;
  return std::shared_ptr<void>(object, [](void* p) { static_cast<IOleInPlaceActiveObject*>(p)->Release(); });
}

} // namespace

void TMainForm::ApplicationEventsMessage(TMessage& Msg, bool& Handled) {
  // The Edge control takes its keys in windows of its own process.
  if (!wxDynamicCast(WebBrowser, wxWebViewIE)) return;
  // The system's dialog keys for the browser's windows; Enter goes on to
  // the normal dispatch as well, which is how it reaches the page.
  const bool dialogMessage = ::IsDialogMessageW(WebBrowser->GetHWND(), &Msg.Msg) != 0;
  Handled = dialogMessage && Msg.Msg.wParam != EnterKey;
  // Not while a page loads: its document may not take keys yet.
  if (!Handled || WebBrowser->IsBusy()) return;
  // Looked up once: no property read or query for every message.
  if (!FOleInPlaceActiveObject) FOleInPlaceActiveObject = InPlaceActiveObject(*WebBrowser);
  if (FOleInPlaceActiveObject) static_cast<IOleInPlaceActiveObject*>(FOleInPlaceActiveObject.get())->TranslateAccelerator(&Msg.Msg);
}

} // namespace ostrel
