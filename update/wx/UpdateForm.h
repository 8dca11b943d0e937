#pragma once

#include <cstdint>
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

class TProgressScale;

// The update window's side of the HTTP client's transfer events; each does
// nothing while the window is not open. The bar follows the bytes, and
// pending messages are processed so that the window repaints.
void UpdateFormWorkBegin(TProgressScale& scale, std::int64_t expected);
void UpdateFormWork(const TProgressScale& scale, std::int64_t received);
void UpdateFormWorkEnd(); // closes it

} // namespace ostrel
