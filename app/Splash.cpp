#include "app/Splash.h"

#include "resources/Resources.h"

#include <chrono>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/region.h>
#include <wx/settings.h>

namespace ostrel {

TSplashForm* SplashForm = nullptr;

namespace {

wxImage SplashImage() {
  wxMemoryInputStream in(resources::SplashPng.Data, resources::SplashPng.Size);
  return wxImage(in, wxBITMAP_TYPE_PNG);
}

} // namespace

TSplashForm::TSplashForm(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_SHAPED | wxSTAY_ON_TOP) {
  const wxImage image = SplashImage();
  FPicture = wxBitmap(image);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(FPicture.GetWidth(), FPicture.GetHeight());
  // Without a compositor the transparent corners would show the background.
  wxImage mask = image;
  if (mask.HasAlpha() && mask.ConvertAlphaToMask()) SetShape(wxRegion(wxBitmap(mask)));
  CentreOnScreen();
  Bind(wxEVT_PAINT, &TSplashForm::FormPaint, this);
}

void TSplashForm::FormPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.DrawBitmap(FPicture, 0, 0, true);
  FPainted = true;
}

void TSplashForm::ShowAndPaint() {
  Show();
  Raise();
  Update();
  // The window is mapped and exposed asynchronously: let the paint events
  // through (and nothing else, no input) until the picture is on the screen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!FPainted && std::chrono::steady_clock::now() < deadline) {
    wxTheApp->SafeYieldFor(this, wxEVT_CATEGORY_UI);
    Update();
  }
}

} // namespace ostrel
