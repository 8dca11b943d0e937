#pragma once

#include <string>
#include <vector>

namespace ostrel {

struct TPanelSize {
  int Width = 0, Height = 0;
};

struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBounds&) const = default;
};

// The browser in its panel: filling it inside the 1-pixel bevel, or at a
// page's fixed size, centred. A fixed size stays until a layout fills again.
struct TBrowserLayout {
  bool Fill = true;
  TBounds Bounds;
};

// Inside the panel's 1-pixel bevel.
TBounds FillBounds(TPanelSize panel);

// Lays the browser out for an entry's tokens: fewer than 3 fill the panel,
// otherwise tokens 2 and 3 are the width and the height, and the browser is
// centred with division toward zero (negative for a page larger than the
// panel). Runs step by step: a size token that is not an integer raises the
// conversion error at its step and leaves what the steps before it did.
void LayoutBrowser(const std::vector<std::string>& tokens, TPanelSize panel, TBrowserLayout& layout);

} // namespace ostrel
