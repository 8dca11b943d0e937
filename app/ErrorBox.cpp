#include "app/ErrorBox.h"

#include "catalog/Errors.h"

#include <exception>
#include <wx/app.h>
#include <wx/msgdlg.h>

namespace ostrel {

TErrorBoxFunction& ErrorBoxFunction() {
  static TErrorBoxFunction function = [](const wxString& text, const wxString& caption) {
    wxMessageBox(text, caption, wxOK | wxICON_ERROR);
  };
  return function;
}

void ShowErrorBox(const std::string& message) {
  const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("OstrelGamePlayer");
  ErrorBoxFunction()(wxString::FromUTF8(ErrorBoxText(message)), caption);
}

void ShowCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
}

} // namespace ostrel
