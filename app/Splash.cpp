#include "app/Splash.h"

#include "resources/Resources.h"

#include <chrono>
#include <memory>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/utils.h>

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
  // Start-up runs before the program's event loop exists, so a loop is made
  // for the purpose.
  std::unique_ptr<wxEventLoopBase> own;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) {
    own.reset(wxTheApp->GetTraits()->CreateEventLoop());
    loop = own.get();
  }
  const wxEventLoopActivator activate(loop);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (!FPainted && std::chrono::steady_clock::now() < deadline) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    Update();
    if (!FPainted) wxMilliSleep(2);
  }
}

} // namespace ostrel
