#pragma once

#include <wx/popupwin.h>

class wxPaintEvent;

namespace ostrel {

class TThumbnails;

// The preview popup: a borderless 120 x 120 window that shows one thumbnail.
// A popup window, so that showing it never takes the focus.
class THintForm : public wxPopupWindow {
public:
  THintForm(wxWindow* parent, TThumbnails& thumbnails);
  ~THintForm() override;

  const wxString& FileName() const { return FFileName; }
  // Only stores the name; the next paint shows it.
  void SetFileName(const wxString& value) { FFileName = value; }

  // Visible and in front, which paints it.
  void ShowAndRaise();

private:
  void FormPaint(wxPaintEvent& event);

  TThumbnails& FThumbnails;
  wxString FFileName;
};

extern THintForm* HintForm;

} // namespace ostrel
