/*
 * Adjusts a copy of the system's GUI font, testing for the preferred face once per process.
 */
#include "ui/Font.h"

#include <wx/fontenum.h>
#include <wx/settings.h>

namespace ostrel {

wxFont FormFont() {
  static const bool tahoma = wxFontEnumerator::IsValidFacename("Tahoma");
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  font.SetPointSize(8);
  if (tahoma) font.SetFaceName("Tahoma");
  return font;
}

} // namespace ostrel
