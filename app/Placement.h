#pragma once

#include <memory>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxConfigBase;
class wxTopLevelWindow;

namespace ostrel {

// Keeps a window's placement (show state, normal rectangle, pixels per inch)
// in the user's configuration, group named after the window. The rectangle
// is the frame's position on the screen and the client area's size: both
// mean the same before and after the window manager has added its frame.
class TFormPlacement {
public:
  // Smaller than this is no usable window: the design size is taken instead.
  static constexpr int MinimumWidth = 320;
  static constexpr int MinimumHeight = 240;

  // The form as designed: its client size now is the design size.
  TFormPlacement(wxTopLevelWindow& form, const wxString& group);

  // Applies what is stored, before the window is first shown; with nothing
  // stored the window keeps its state. A stored rectangle is used only when
  // the pixels per inch match, it is not too small and it is on a monitor;
  // otherwise the normal rectangle is the design size, centred.
  void Restore();
  void Save();
  bool Saved() const { return FSaved; }

  // Where it is kept, as the error box names it: a file in the user's
  // configuration folder, or the user's registry key on Windows.
  static wxString ConfigFile();

private:
  wxRect CurrentRect() const;
  // After the events of one change are through, so that the state of a
  // window being maximized is known before its new size is taken as normal.
  void TrackNormalRectLater();
  void TrackNormalRect();

  wxTopLevelWindow& FForm;
  wxString FGroup;
  wxSize FDesignSize;
  wxRect FNormalRect;
  bool FTrackPending = false;
  bool FSaved = false;
};

// The store of the toolkit's system (PlacementStoreGtk.cpp, PlacementStoreMsw.cpp).
bool PlacementStoreExists();
std::unique_ptr<wxConfigBase> OpenPlacementStore(); // for writing: made when missing

} // namespace ostrel
