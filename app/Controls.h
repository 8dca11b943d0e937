#pragma once

#include <wx/panel.h>

namespace ostrel {

// A panel with a 1-pixel raised bevel; its sizer keeps children inside it.
class TBevelPanel : public wxPanel {
public:
  explicit TBevelPanel(wxWindow* parent);

private:
  void PaintBevel(wxPaintEvent& event);
};

// A 3-pixel bar that drags the width of the control on its left.
class TSplitter : public wxWindow {
public:
  TSplitter(wxWindow* parent, wxWindow* left);

private:
  void MouseDown(wxMouseEvent& event);
  void MouseMove(wxMouseEvent& event);
  void MouseUp(wxMouseEvent& event);

  wxWindow* FLeft;
  int FStartX = 0;
  int FStartWidth = 0;
};

} // namespace ostrel
