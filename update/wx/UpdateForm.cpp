#include "update/wx/UpdateForm.h"

#include "ui/Font.h"

#include <wx/app.h>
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
  // Some window managers offer a close button whatever the frame asks for;
  // the window goes when the download ends, not before.
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
    if (event.CanVeto())
      event.Veto();
    else
      event.Skip();
  });
}

TUpdateForm::~TUpdateForm() {
  if (UpdateForm == this) UpdateForm = nullptr;
}

void TUpdateForm::WorkBegin(std::int64_t expected) {
  FScale.Begin(expected);
  ProgressBar->SetRange(FScale.Range());
}

void TUpdateForm::Work(std::int64_t received) {
  if (FScale.Range() > 0)
    ProgressBar->SetValue(FScale.Position(received));
  else
    ProgressBar->Pulse(); // no size was announced
  // The only place start-up lets messages through.
  wxTheApp->Yield(true);
}

void TUpdateWindow::OpenUpdateWindow() {
  DeleteForm();
  FForm = UpdateForm = new TUpdateForm(FParent);
  FForm->Show();
}

void TUpdateWindow::DownloadBegins(std::int64_t expected) {
  if (FForm) FForm->WorkBegin(expected);
}

void TUpdateWindow::DownloadProgress(std::int64_t received) {
  if (FForm) FForm->Work(received);
}

void TUpdateWindow::CloseUpdateWindow() { DeleteForm(); }

void TUpdateWindow::DeleteForm() {
  delete FForm; // its destructor clears UpdateForm
  FForm = nullptr;
}

} // namespace ostrel
