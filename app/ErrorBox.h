#pragma once

#include <functional>
#include <string>
#include <wx/string.h>

namespace ostrel {

// Shows one error: modal, the application title as caption, an error icon,
// one OK button. Tests put their own function in its place.
using TErrorBoxFunction = std::function<void(const wxString& text, const wxString& caption)>;
TErrorBoxFunction& ErrorBoxFunction();

// The error box for a message, with the full stop rule applied.
void ShowErrorBox(const std::string& message);

// In a catch block: the error box for the exception being handled.
void ShowCurrentException();

} // namespace ostrel
