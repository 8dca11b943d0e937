/*
 * Draws a raised edge around a panel and lets the mouse drag the border between two panes. The
 * splitter never moves itself: it changes the minimum width of its left neighbour, and the
 * parent's sizer then places everything anew.
 */
#include "app/Controls.h"

#include <algorithm>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace ostrel {

namespace {
constexpr int MinimumWidth = 30; // neither side of a splitter collapses below this
}

TBevelPanel::TBevelPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
  Bind(wxEVT_PAINT, &TBevelPanel::PaintBevel, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Refresh(); // the bevel follows the edges
    event.Skip();
  });
}

void TBevelPanel::PaintBevel(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
  dc.DrawLine(0, 0, size.x - 1, 0);
  dc.DrawLine(0, 0, 0, size.y - 1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  // DrawLine leaves out its end point, so ending at size.y still paints the corner pixel.
  dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
  dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
}

TSplitter::TSplitter(wxWindow* parent, wxWindow* left)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(3, -1)), FLeft(left) {
  SetCursor(wxCursor(wxCURSOR_SIZEWE));
  Bind(wxEVT_LEFT_DOWN, &TSplitter::MouseDown, this);
  Bind(wxEVT_MOTION, &TSplitter::MouseMove, this);
  Bind(wxEVT_LEFT_UP, &TSplitter::MouseUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

void TSplitter::MouseDown(wxMouseEvent& event) {
  // Screen coordinates, because the splitter moves under the mouse with each layout.
  FStartX = ClientToScreen(event.GetPosition()).x;
  FStartWidth = FLeft->GetSize().x;
  CaptureMouse();
}

void TSplitter::MouseMove(wxMouseEvent& event) {
  if (!HasCapture()) return;
  // The 2 is the parent sizer's 1-pixel border on either side.
  const int available = GetParent()->GetClientSize().x - GetSize().x - 2;
  // A parent 605 wide with a 3-pixel bar has 600 available, so the width stays within 30 to 570.
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  const int width = std::clamp(FStartWidth + ClientToScreen(event.GetPosition()).x - FStartX, MinimumWidth,
                               std::max(MinimumWidth, available - MinimumWidth));
  FLeft->SetMinSize(wxSize(width, -1));
  GetParent()->Layout();
}

void TSplitter::MouseUp(wxMouseEvent&) {
  if (HasCapture()) ReleaseMouse();
}

} // namespace ostrel
