#include "update/Update.h"

#include "app/Controls.h"

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/settings.h>

namespace ostrel {

TUpdateForm* UpdateForm = nullptr;

TUpdateForm::TUpdateForm(wxWindow* parent)
    // A caption and a sizeable frame, but nothing to close it with.
    : wxFrame(parent, wxID_ANY, "Ostrel Game Player - Upgrade to the next version...", wxDefaultPosition,
              wxDefaultSize, wxCAPTION | wxRESIZE_BORDER) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetFont(FormFont());
  SetClientSize(282, 38);
  // On a panel: a frame stretches a lone child over its whole client area.
  auto* client = new wxPanel(this);
  ProgressBar = new wxGauge(client, wxID_ANY, 100, wxPoint(8, 8), wxSize(266, 17));
  CentreOnScreen();
}

TUpdateForm::~TUpdateForm() {
  if (UpdateForm == this) UpdateForm = nullptr;
}

} // namespace ostrel
