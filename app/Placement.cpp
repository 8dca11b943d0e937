#include "app/Placement.h"

#include "base/Errors.h"

#include <wx/config.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/toplevel.h>

namespace ostrel {

namespace {

enum TShowState { Normal = 0, Maximized = 1, Minimized = 2 };

int PixelsPerInch() { return wxScreenDC().GetPPI().y; }

bool OnSomeMonitor(const wxRect& rect) {
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
    if (wxDisplay(i).GetGeometry().Intersects(rect)) return true;
  return false;
}

long ReadNumber(wxConfigBase& config, const wxString& key) {
  long value = 0;
  if (!config.Read(key, &value))
    throw EOstrelError("Invalid window placement value \"" + key.ToStdString() + "\" in \"" +
                       TFormPlacement::ConfigFile().ToStdString() + "\"");
  return value;
}

} // namespace

// The window's own rectangle until it is moved or sized while normal.
TFormPlacement::TFormPlacement(wxTopLevelWindow& form, const wxString& group)
    : FForm(form), FGroup(group), FDesignSize(form.GetClientSize()), FNormalRect(CurrentRect()) {
  const auto track = [this](wxEvent& event) {
    TrackNormalRectLater();
    event.Skip();
  };
  FForm.Bind(wxEVT_SIZE, track);
  FForm.Bind(wxEVT_MOVE, track);
}

wxRect TFormPlacement::CurrentRect() const { return wxRect(FForm.GetPosition(), FForm.GetClientSize()); }

void TFormPlacement::TrackNormalRectLater() {
  if (FTrackPending) return;
  FTrackPending = true;
  FForm.CallAfter([this] {
    FTrackPending = false;
    TrackNormalRect();
  });
}

void TFormPlacement::TrackNormalRect() {
  if (FForm.IsShown() && !FForm.IsMaximized() && !FForm.IsIconized()) FNormalRect = CurrentRect();
}

void TFormPlacement::Restore() {
  if (!PlacementStoreExists()) return;
  wxLogNull quiet; // our own error box reports failures
  const std::unique_ptr<wxConfigBase> store = OpenPlacementStore();
  wxConfigBase& config = *store;
  config.SetPath("/" + FGroup);
  if (!config.HasEntry("PixelsPerInch")) return;
  const long ppi = ReadNumber(config, "PixelsPerInch");
  const long state = ReadNumber(config, "State");
  const wxRect rect(ReadNumber(config, "Left"), ReadNumber(config, "Top"), ReadNumber(config, "Width"),
                    ReadNumber(config, "Height"));
  // wxGTK takes position and size before the first showing only while the
  // window is not maximized; the window manager keeps them as the normal
  // rectangle when the window is maximized afterwards.
  FForm.Maximize(false);
  if (ppi == PixelsPerInch() && rect.width >= MinimumWidth && rect.height >= MinimumHeight && OnSomeMonitor(rect)) {
    FForm.SetClientSize(rect.GetSize());
    FForm.Move(rect.GetPosition());
  } else {
    FForm.SetClientSize(FDesignSize);
    FForm.CentreOnScreen();
  }
  FNormalRect = CurrentRect();
  // A window closed while minimized comes back as a normal one.
  if (state == Maximized) FForm.Maximize(true);
}

void TFormPlacement::Save() {
  FSaved = true;
  wxLogNull quiet;
  const std::unique_ptr<wxConfigBase> store = OpenPlacementStore();
  wxConfigBase& config = *store;
  TrackNormalRect(); // a change whose events are still queued
  const wxRect rect = FNormalRect;
  config.SetPath("/" + FGroup);
  const long state = FForm.IsIconized() ? Minimized : FForm.IsMaximized() ? Maximized : Normal;
  // The registry takes each value at once: any one of them can fail.
  bool written = config.Write("State", state);
  written = config.Write("Left", static_cast<long>(rect.x)) && written;
  written = config.Write("Top", static_cast<long>(rect.y)) && written;
  written = config.Write("Width", static_cast<long>(rect.width)) && written;
  written = config.Write("Height", static_cast<long>(rect.height)) && written;
  written = config.Write("PixelsPerInch", static_cast<long>(PixelsPerInch())) && written;
  if (!config.Flush() || !written)
    throw EOstrelError("Cannot save the window placement to \"" + ConfigFile().ToStdString() + "\"");
}

} // namespace ostrel
