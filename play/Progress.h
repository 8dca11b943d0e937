#pragma once

#include <cstdint>
#include <wx/frame.h>
#include <wx/timer.h>

class wxGauge;
class wxStaticText;

namespace ostrel {

// The advertisement pause: a small borderless window above the others that
// counts down the seconds before a game starts.
class TProgressForm : public wxFrame {
public:
  explicit TProgressForm(wxWindow* parent);

  wxStaticText* Label1;
  wxStaticText* TimeLabel;
  wxGauge* ProgressBar;
  wxTimer Timer;

  std::int32_t FCount = 0; // seconds left
};

extern TProgressForm* ProgressForm;

} // namespace ostrel
