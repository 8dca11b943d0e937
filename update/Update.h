#pragma once

#include <wx/frame.h>

class wxGauge;

namespace ostrel {

// Shows the download of a new version; open only while it downloads.
class TUpdateForm : public wxFrame {
public:
  explicit TUpdateForm(wxWindow* parent);
  ~TUpdateForm() override;

  wxGauge* ProgressBar;
};

extern TUpdateForm* UpdateForm;

} // namespace ostrel
