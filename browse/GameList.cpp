/*
 * Holds the row texts of a virtual list and passes measuring and drawing on to the two callbacks
 * given at construction. Both forms of Append end with SetItemCount, since the base class works
 * from that count and not from FRows.
 */
#include "browse/GameList.h"

namespace ostrel {

TGameListBox::TGameListBox(wxWindow* parent, TMeasureItem measure, TDrawItem draw)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME),
      FMeasure(std::move(measure)), FDraw(std::move(draw)) {}

void TGameListBox::Append(const wxString& text) {
  FRows.push_back(text);
  SetItemCount(FRows.size());
}

void TGameListBox::Append(const std::vector<wxString>& texts) {
  FRows.insert(FRows.end(), texts.begin(), texts.end());
  SetItemCount(FRows.size());
}

wxCoord TGameListBox::OnMeasureItem(size_t n) const {
  int height = 0;
  FMeasure(static_cast<int>(n), height);
  return height;
}

void TGameListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const { FDraw(dc, static_cast<int>(n), rect); }

} // namespace ostrel
