#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxTopLevelWindow;

namespace ostrel {

// Keeps a window's placement (show state, normal rectangle, pixels per inch)
// in the user's configuration, group named after the window.
class TFormPlacement {
public:
  TFormPlacement(wxTopLevelWindow& form, const wxString& group);

  // Applies what is stored; with nothing stored the window keeps its state.
  // The rectangle only when the pixels per inch match and it is on a monitor.
  void Restore();
  void Save();
  bool Saved() const { return FSaved; }

  static wxString ConfigFile();

private:
  // The window's rectangle when neither maximized nor minimized.
  void TrackNormalRect();

  wxTopLevelWindow& FForm;
  wxString FGroup;
  wxRect FNormalRect;
  bool FSaved = false;
};

} // namespace ostrel
