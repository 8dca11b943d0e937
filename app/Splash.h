#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

namespace ostrel {

// Borderless, centred on the screen, sized to its picture.
class TSplashForm : public wxFrame {
public:
  explicit TSplashForm(wxWindow* parent);

  // Shows the window and paints it before returning: while start-up runs,
  // no event loop does it.
  void ShowAndPaint();
  bool Painted() const { return FPainted; }

private:
  void FormPaint(wxPaintEvent& event);

  wxBitmap FPicture;
  bool FPainted = false;
};

extern TSplashForm* SplashForm;

} // namespace ostrel
