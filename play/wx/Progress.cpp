#include "play/wx/Progress.h"

#include <algorithm>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace ostrel {

TProgressForm* ProgressForm = nullptr;

namespace {

constexpr int TitleHeight = 13, CountHeight = 37; // pixels

// A condensed bold face with Cyrillic: Arial Narrow, or its metric twin.
wxFont NarrowBold(int pixelHeight) {
  wxFontInfo info(wxSize(0, pixelHeight));
  info.Bold();
  for (const char* face : {"Arial Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow"})
    if (wxFontEnumerator::IsValidFacename(face)) return wxFont(info.FaceName(face));
  return wxFont(info.Family(wxFONTFAMILY_SWISS));
}

} // namespace

TProgressForm::TProgressForm(wxWindow* parent, wxWindow* strip, std::function<void()> start)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
      Timer(this), FCount(*this, *this), FStrip(strip), FStart(std::move(start)) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(212, 116);
  Label1 = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Рекламная пауза (Advertisement)"), wxPoint(18, 8),
                            wxSize(175, 16), wxST_NO_AUTORESIZE);
  Label1->SetForegroundColour(*wxBLACK);
  // Sizes itself to its text; the left edge stays.
  TimeLabel = new wxStaticText(this, wxID_ANY, "30", wxPoint(90, 32), wxSize(34, 43));
  TimeLabel->SetForegroundColour(*wxBLACK);
  ProgressBar = new wxGauge(this, wxID_ANY, TCountdown::Seconds, wxPoint(8, 81), wxSize(193, 17));
  ProgressBar->SetValue(0);

  Bind(wxEVT_ACTIVATE, &TProgressForm::FormActivate, this);
  Bind(wxEVT_TIMER, &TProgressForm::TimerTimer, this, Timer.GetId());
  // A closed pause window is only hidden; it lives as long as the program.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) return event.Skip();
    event.Veto();
    Hide();
  });
}

TProgressForm::~TProgressForm() {
  if (ProgressForm == this) ProgressForm = nullptr;
}

void TProgressForm::Start(std::chrono::milliseconds interval, std::function<void()> tick) {
  FTick = std::move(tick);
  Timer.Start(static_cast<int>(interval.count()));
}

bool TProgressForm::Show(bool show) {
  if (show && !FShown) {
    // Finding a face for a pixel height tries one size after another: a
    // cost for the first pause, not for the program's start.
    Label1->SetFont(NarrowBold(TitleHeight));
    TimeLabel->SetFont(NarrowBold(CountHeight));
  }
  if (show && !FShown && GetParent()) {
    // Centred over the main window, but not left of or above the desktop.
    const wxRect main = GetParent()->GetRect();
    const wxSize size = GetSize();
    const wxRect desktop = wxDisplay(GetParent()).GetGeometry();
    Move(std::max(desktop.x, main.x + (main.width - size.x) / 2), std::max(desktop.y, main.y + (main.height - size.y) / 2));
  }
  if (show) FShown = true;
  return wxFrame::Show(show);
}

void TProgressForm::FormActivate(wxActivateEvent& event) {
  event.Skip();
  if (!event.GetActive()) return;
  FCount.Activate();
  // The top 10 pixels above the thumbnail strip; the left edge stays.
  Move(GetPosition().x, FStrip->GetParent()->ClientToScreen(FStrip->GetPosition()).y - 10);
}

void TProgressForm::TimerTimer(wxTimerEvent&) {
  if (FTick) FTick();
}

void TProgressForm::ShowCount(const std::string& text, int barPosition) {
  TimeLabel->SetLabel(text);
  ProgressBar->SetValue(barPosition);
}

void TProgressForm::StartGame() { FStart(); }

void TProgressForm::ClosePause() { Close(); }

} // namespace ostrel
