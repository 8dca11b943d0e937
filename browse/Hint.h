#pragma once

#include <wx/frame.h>

namespace ostrel {

// The preview popup: a borderless 120 x 120 window that shows one thumbnail.
class THintForm : public wxFrame {
public:
  explicit THintForm(wxWindow* parent);

  const wxString& FileName() const { return FFileName; }
  // Only stores the name; the next paint shows it.
  void SetFileName(const wxString& value) { FFileName = value; }

private:
  wxString FFileName;
};

extern THintForm* HintForm;

} // namespace ostrel
