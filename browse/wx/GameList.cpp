/*
 * Keeps the rows as UTF-8 and leaves their height and drawing to callbacks. A typed character goes
 * from ListChar to the type-ahead search, and a row found there is selected with the event a
 * user's choice raises. FRows and the base class's item count must agree, so both forms of Append
 * finish with SetItemCount.
 */
#include "browse/wx/GameList.h"

#include <iterator>
#include <utility>

namespace ostrel {

TGameListBox::TGameListBox(wxWindow* parent, TMeasureItem measure, TDrawItem draw)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME),
      FMeasure(std::move(measure)), FDraw(std::move(draw)) {
  Bind(wxEVT_CHAR, &TGameListBox::ListChar, this);
}

void TGameListBox::SelectAsByUser(int row) {
  // A search that stays on the selected row raises no second event.
  if (row == GetSelection()) return;
  // SetSelection raises no event by itself, hence the explicit one after it.
  SetSelection(row);
  SendSelectedEvent();
}

void TGameListBox::ListChar(wxKeyEvent& event) {
  // Type-ahead: printable characters without Ctrl or Alt; the list's own
  // keys (arrows, Home, End, pages) never come here as characters.
  const wxChar c = event.GetUnicodeKey();
  // Skipped keys go on to the handlers after this one.
  if (c == WXK_NONE || c < WXK_SPACE || c == WXK_DELETE || event.HasModifiers()) return event.Skip();
  const int row = FTypeAhead.Type(wxString(c).utf8_string(), static_cast<std::uint32_t>(event.GetTimestamp()), Count(),
                                  Selected(), [this](int i) { return Utf8Text(i); });
  if (row >= 0) SelectAsByUser(row);
}

void TGameListBox::Append(std::string text) {
  FRows.push_back(std::move(text));
  SetItemCount(FRows.size());
}

void TGameListBox::Append(std::vector<std::string> texts) {
  if (FRows.empty())
    FRows = std::move(texts);
  else
    FRows.insert(FRows.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  SetItemCount(FRows.size());
}

void TGameListBox::ReplaceRows(std::vector<std::string> texts) {
  const size_t top = GetVisibleRowsBegin();
  // Stops at the shorter of the two lists, so the row count can't change here; surplus texts are
  // dropped.
  for (size_t i = 0; i < FRows.size() && i < texts.size(); ++i) FRows[i] = std::move(texts[i]);
  // The row count stays, so the selection does; only the texts are drawn anew.
  ScrollToRow(top);
  RefreshAll();
}

int TGameListBox::CharHeight() const {
  const wxFont& font = GetFont();
  // FMeasuredFont is invalid until the first call, which therefore measures; later calls do so
  // only after a font change.
  if (!FMeasuredFont.IsOk() || font != FMeasuredFont) {
    FCharHeight = GetCharHeight();
    FMeasuredFont = font;
  }
  return FCharHeight;
}

wxCoord TGameListBox::OnMeasureItem(size_t n) const {
  int height = 0;
  FMeasure(static_cast<int>(n), height);
  return height;
}

void TGameListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const { FDraw(dc, static_cast<int>(n), rect); }

void THeaderControl::SetSectionText(const wxString& text) {
  // A reference into the control: its width, alignment and flags must be copied into the new
  // column before DeleteColumn removes the old one.
  const wxHeaderColumn& old = GetColumn(0);
  wxHeaderColumnSimple column(text, old.GetWidth(), old.GetAlignment(), old.GetFlags());
  DeleteColumn(0);
  InsertColumn(column, 0);
}

} // namespace ostrel
