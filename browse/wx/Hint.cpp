#include "browse/wx/Hint.h"

#include "browse/wx/Thumbnails.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace ostrel {

THintForm* HintForm = nullptr;

THintForm::THintForm(wxWindow* parent, TThumbnails& thumbnails)
    : wxPopupWindow(parent, wxBORDER_NONE), FThumbnails(thumbnails) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(120, 120);
  Bind(wxEVT_PAINT, &THintForm::FormPaint, this);
}

THintForm::~THintForm() {
  if (HintForm == this) HintForm = nullptr;
}

void THintForm::ShowAndRaise() {
  Show();
  Raise();
  Refresh();
}

void THintForm::FormPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // At its own size from the top-left corner: the popup cuts a larger one.
  if (const wxBitmap* picture = FThumbnails.Get(FFileName.utf8_string())) dc.DrawBitmap(*picture, 0, 0);
  FThumbnails.RaiseFailures();
}

} // namespace ostrel
