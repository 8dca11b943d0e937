#include "play/PageLayout.h"

#include "catalog/Entry.h"

#include <cstdint>

namespace ostrel {

namespace {

// (panel - size) div 2 without overflow for any integer token.
int Centre(int panel, int size) { return static_cast<int>((std::int64_t{panel} - size) / 2); }

} // namespace

TBounds FillBounds(TPanelSize panel) { return {1, 1, panel.Width - 2, panel.Height - 2}; }

void LayoutBrowser(const std::vector<std::string>& tokens, TPanelSize panel, TBrowserLayout& layout) {
  if (tokens.size() < 3) {
    layout.Fill = true;
    layout.Bounds = FillBounds(panel);
  } else {
    layout.Fill = false;
    layout.Bounds.Width = StrToInt(tokens[1]);
    layout.Bounds.Height = StrToInt(tokens[2]);
  }
  // A filling browser comes out at (1, 1): unchanged.
  layout.Bounds.Left = Centre(panel.Width, layout.Bounds.Width);
  layout.Bounds.Top = Centre(panel.Height, layout.Bounds.Height);
}

} // namespace ostrel
