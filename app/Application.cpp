/*
 * Gives the application its name, file layout and picture formats before any window is made, and
 * turns an exception that escapes an event handler into an error box, so that the event loop runs
 * on.
 */
#include "app/Application.h"

#include "app/ErrorBox.h"
#include "app/FontList.h"

#include "base/Errors.h"
#include "play/wx/BrowserHost.h"

#include <exception>
#include <string>
#include <wx/image.h>
#include <wx/stdpaths.h>

namespace ostrel {

TApplication::TApplication() { PrepareBrowserEngine(); }

void TApplication::InitApplication() {
  SetAppName("OstrelGamePlayer");
  SetAppDisplayName("OstrelGamePlayer");
  wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
  wxInitAllImageHandlers();
  LoadFontListAside();
}

bool TApplication::OnExceptionInMainLoop() {
  std::string message, address;
  try {
    throw;
  } catch (const EOstrelError& e) {
    message = e.what();
    address = e.Address();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown error";
  }
  // The lambda holds copies of both strings, because the exception and these locals are gone when
  // the queued call runs.
  CallAfter([message, address] { ShowErrorBox(message, address); });
  return true;
}

void TApplication::OnUnhandledException() { ShowCurrentException(); }

} // namespace ostrel
