/*
 * Builds the popup as a borderless frame without a taskbar button, floating on its parent;
 * HintForm starts null and the constructor leaves it so.
 */
#include "browse/Hint.h"

#include <wx/settings.h>

namespace ostrel {

THintForm* HintForm = nullptr;

THintForm::THintForm(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(120, 120);
}

} // namespace ostrel
