/*
 * Builds the pause window with its caption, seconds and gauge at fixed pixel positions. The
 * constructor neither starts Timer nor sets FCount, so the countdown is driven from outside
 * through the public members.
 */
#include "play/Progress.h"

#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace ostrel {

TProgressForm* ProgressForm = nullptr;

namespace {

// Width 0 leaves the glyph width to the toolkit. If the first font isn't valid, a bold sans-serif
// of the same pixel height replaces it.
wxFont NarrowBold(int pixelHeight) {
  wxFont font(wxFontInfo(wxSize(0, pixelHeight)).FaceName("Arial Narrow").Bold().Encoding(wxFONTENCODING_CP1251));
  return font.IsOk() ? font : wxFont(wxFontInfo(wxSize(0, pixelHeight)).Family(wxFONTFAMILY_SWISS).Bold());
}

} // namespace

TProgressForm::TProgressForm(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
      Timer(this) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(212, 116);
  Label1 = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Рекламная пауза (Advertisement)"), wxPoint(18, 8),
                            wxSize(175, 16), wxST_NO_AUTORESIZE);
  Label1->SetFont(NarrowBold(13));
  Label1->SetForegroundColour(*wxBLACK);
  TimeLabel = new wxStaticText(this, wxID_ANY, "30", wxPoint(90, 32), wxSize(34, 43));
  TimeLabel->SetFont(NarrowBold(37));
  TimeLabel->SetForegroundColour(*wxBLACK);
  // The range of 30 matches the "30" TimeLabel starts with; change both together.
  ProgressBar = new wxGauge(this, wxID_ANY, 30, wxPoint(8, 81), wxSize(193, 17));
  ProgressBar->SetValue(0);
}

} // namespace ostrel
