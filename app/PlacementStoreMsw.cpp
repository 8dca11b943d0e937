// The placement in the current user's registry: the program's key under
// HKEY_CURRENT_USER\Software, which the uninstaller removes.
#include "app/Placement.h"

#include <wx/msw/regconf.h>
#include <wx/msw/registry.h>

namespace ostrel {

namespace {

constexpr const char* ProgramKey = "Software\\OstrelGamePlayer";

} // namespace

wxString TFormPlacement::ConfigFile() { return wxString("HKEY_CURRENT_USER\\") + ProgramKey; }

bool PlacementStoreExists() { return wxRegKey(wxRegKey::HKCU, ProgramKey).Exists(); }

std::unique_ptr<wxConfigBase> OpenPlacementStore() {
  // The key's path is given whole: no vendor or application names of wx's in it.
  return std::make_unique<wxRegConfig>(wxEmptyString, wxEmptyString, "OstrelGamePlayer", wxEmptyString,
                                       wxCONFIG_USE_LOCAL_FILE);
}

} // namespace ostrel
