#include "browse/wx/ScrollBox.h"

#include <algorithm>

namespace ostrel {

namespace {
// The form's own strip width, kept while no catalog entry came through.
constexpr int InitialStripWidth = 620;
} // namespace

TScrollBox::TScrollBox(wxWindow* parent, const wxSize& size)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, size, wxHSCROLL | wxBORDER_THEME),
      FPaintBox(new wxWindow(this, wxID_ANY, wxPoint(StripLeft, 0), wxSize(InitialStripWidth, StripHeight))),
      FStripWidth(InitialStripWidth) {
  SetScrollRate(1, 0);
  ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_NEVER);
  SetVirtualSize(StripLeft + FStripWidth, StripHeight);
  Bind(wxEVT_SIZE, &TScrollBox::BoxSize, this);
  // The toolkit would move 3 pixels a notch of the horizontal wheel only.
  Bind(wxEVT_MOUSEWHEEL, &TScrollBox::MouseWheel, this);
  FPaintBox->Bind(wxEVT_MOUSEWHEEL, &TScrollBox::MouseWheel, this);
  FPaintBox->Bind(wxEVT_KEY_DOWN, &TScrollBox::PaintBoxKeyDown, this);
  UpdateView(0);
}

void TScrollBox::SetStripWidth(int width) {
  FStripWidth = width;
  FCells.Clear();
  SetVirtualSize(StripLeft + width, StripHeight);
  UpdateView(GetViewStart().x);
  FPaintBox->Refresh();
}

int TScrollBox::Maximum() const { return std::max(0, GetVirtualSize().x - GetClientSize().x); }

void TScrollBox::ScrollWindow(int, int, const wxRect*) {
  // The scroll bar has its new position already; the helper's own record of
  // it follows this call.
  UpdateView(GetScrollPos(wxHORIZONTAL));
  FPaintBox->Refresh();
}

void TScrollBox::UpdateView(int position) {
  const TStripView view = StripView(position, GetClientSize().x, FStripWidth);
  if (view.Left != FView.Left || view.Width != FView.Width)
    FPaintBox->SetSize(view.Left, 0, std::max(1, view.Width), StripHeight);
  // An empty view shows nothing: no window of width 0 on this toolkit.
  FPaintBox->Show(view.Width > 0);
  FView = view;
}

void TScrollBox::BoxSize(wxSizeEvent& event) {
  event.Skip();
  UpdateView(GetViewStart().x);
}

void TScrollBox::MouseWheel(wxMouseEvent& event) {
  const int position = GetViewStart().x;
  const int target = WheelScroll(position, event.GetWheelRotation(), event.GetWheelDelta(),
                                 event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL, Maximum());
  if (target != position) Scroll(target, -1);
}

void TScrollBox::PaintBoxKeyDown(wxKeyEvent& event) {
  // The keys of a scroll box, for the strip when it has the focus.
  const int position = GetViewStart().x, page = std::max(StripCellWidth, GetClientSize().x);
  int target;
  switch (event.GetKeyCode()) {
  case WXK_HOME: target = 0; break;
  case WXK_END: target = Maximum(); break;
  case WXK_LEFT: target = position - StripCellWidth; break;
  case WXK_RIGHT: target = position + StripCellWidth; break;
  case WXK_PAGEUP: target = position - page; break;
  case WXK_PAGEDOWN: target = position + page; break;
  default: event.Skip(); return;
  }
  target = std::clamp(target, 0, Maximum());
  if (target != position) Scroll(target, -1);
}

} // namespace ostrel
