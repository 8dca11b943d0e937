#pragma once

#include "play/Countdown.h"

#include <functional>
#include <wx/frame.h>
#include <wx/timer.h>

class wxActivateEvent;
class wxGauge;
class wxStaticText;

namespace ostrel {

// The advertisement pause: a small borderless window above the others that
// counts down the seconds before the selected game starts.
class TProgressForm : public wxFrame, private IPauseView, private ITickClock {
public:
  // It centres over `parent` (the main window) at its first showing, sits
  // over the top of `strip` (the thumbnail strip) at each activation, and
  // calls `start` at count 0.
  TProgressForm(wxWindow* parent, wxWindow* strip, std::function<void()> start);
  ~TProgressForm() override;

  // The first showing centres the window over its parent and gives its
  // texts their faces.
  bool Show(bool show = true) override;

  wxStaticText* Label1;
  wxStaticText* TimeLabel;
  wxGauge* ProgressBar;
  wxTimer Timer;

private:
  std::function<void()> FTick; // the countdown's tick; set up before FCount starts the clock

public:
  TCountdown FCount; // the seconds left, and where the pause stands

  void FormActivate(wxActivateEvent& event);
  void TimerTimer(wxTimerEvent& event);

private:
  void ShowCount(const std::string& text, int barPosition) override;
  void StartGame() override;
  void ClosePause() override;
  // The countdown's clock is the window's Timer.
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override;

  wxWindow* FStrip;
  std::function<void()> FStart;
  bool FShown = false;
};

extern TProgressForm* ProgressForm;


} // namespace ostrel
