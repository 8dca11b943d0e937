#pragma once

#include "browse/TypeAhead.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/font.h>
#include <wx/headerctrl.h>
#include <wx/vlbox.h>

namespace ostrel {

// The game list: one row per catalog entry, owner-drawn by the main window.
class TGameListBox : public wxVListBox {
public:
  using TMeasureItem = std::function<void(int index, int& height)>;
  using TDrawItem = std::function<void(wxDC& dc, int index, const wxRect& rect)>;

  TGameListBox(wxWindow* parent, TMeasureItem measure, TDrawItem draw);

  // Texts are UTF-8, kept as they come: a row's text for the toolkit is made
  // when the row is drawn, so a row costs nothing until it is in view.
  void Append(std::string text);
  // Many rows, with one recount of the list instead of one per row.
  void Append(std::vector<std::string> texts);
  int Count() const { return static_cast<int>(FRows.size()); }
  wxString Text(int index) const { return wxString::FromUTF8(Utf8Text(index)); }
  const std::string& Utf8Text(int index) const { return FRows.at(static_cast<size_t>(index)); }
  // -1 for none.
  int Selected() const { return GetSelection(); }
  // The height of the list's font, measured once per font: rows are
  // measured on every paint and every mouse movement.
  int CharHeight() const;

  // Alphabetical order (on) or serial order (off); the catalog list follows it.
  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted) { FSorted = sorted; }
  // New texts for all rows, as many as there are: the selected row number and
  // the top visible row stay, and no selection event is raised.
  void ReplaceRows(std::vector<std::string> texts);
  // Selects a row as the player's keys or mouse do: scrolled into view, and
  // the list's selection event raised.
  void SelectAsByUser(int row);

protected:
  wxCoord OnMeasureItem(size_t n) const override;
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  // The draw handler fills the row itself.
  void OnDrawBackground(wxDC&, const wxRect&, size_t) const override {}

private:
  void ListChar(wxKeyEvent& event);

  std::vector<std::string> FRows;
  TTypeAhead FTypeAhead;
  TMeasureItem FMeasure;
  TDrawItem FDraw;
  bool FSorted = false;
  mutable wxFont FMeasuredFont;
  mutable int FCharHeight = 0;
};

// The header bar over the game list: one section, whose text can change.
class THeaderControl : public wxHeaderCtrlSimple {
public:
  using wxHeaderCtrlSimple::wxHeaderCtrlSimple;
  wxString SectionText() const { return GetColumn(0).GetTitle(); }
  void SetSectionText(const wxString& text);
};

} // namespace ostrel
