// The placement in a file of the user's configuration folder.
#include "app/Placement.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace ostrel {

wxString TFormPlacement::ConfigFile() {
  return wxStandardPaths::Get().GetUserConfigDir() + "/OstrelGamePlayer.conf";
}

// Restore asks this first, so a start with nothing stored makes no folder.
bool PlacementStoreExists() { return wxFileName::FileExists(TFormPlacement::ConfigFile()); }

std::unique_ptr<wxConfigBase> OpenPlacementStore() {
  const wxFileName file(TFormPlacement::ConfigFile());
  // wxPATH_MKDIR_FULL makes missing parent folders too; the config file cannot be written without
  // its folder.
  if (!file.DirExists()) wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  // Only the user's own file is named, with no system-wide one.
  return std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, file.GetFullPath(), wxEmptyString,
                                        wxCONFIG_USE_LOCAL_FILE);
}

} // namespace ostrel
