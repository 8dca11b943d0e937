#pragma once

#include <functional>
#include <string>
#include <wx/dialog.h>
#include <wx/string.h>

class wxStaticBitmap;
class wxStaticText;

namespace ostrel {

// Shows one error: modal, the application title as caption, an error icon,
// the text, the failed address (when there is one) below it, one OK button.
// Tests put their own function in its place.
using TErrorBoxFunction = std::function<void(const wxString& text, const wxString& caption, const wxString& address)>;
TErrorBoxFunction& ErrorBoxFunction();

// The box the default function shows.
class TErrorBox : public wxDialog {
public:
  TErrorBox(const wxString& text, const wxString& caption, const wxString& address);

  wxStaticBitmap* Icon = nullptr; // none when no icon can be had
  wxStaticText* Text;
  wxStaticText* AddressText = nullptr;
};

// The error box for a message, with the full stop rule applied, and its line
// on standard error. `address` is the failed request's, or empty.
void ShowErrorBox(const std::string& message, const std::string& address = "");

// In a catch block: the error box for the exception being handled.
void ShowCurrentException();

} // namespace ostrel
