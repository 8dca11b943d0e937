#include "app/Splash.h"

#include "resources/Resources.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/utils.h>

namespace ostrel {

TSplashForm* SplashForm = nullptr;

namespace {

// The bar's track in the picture; the text stands above it.
const wxRect BarRect(70, 240, 261, 7);
constexpr int TextTop = 211;
// A paint waits for the next frame of the display (some 8 ms): a thousand
// thumbnails from a fast server need not cost a thousand of them.
constexpr auto PaintInterval = std::chrono::milliseconds(100);

wxImage SplashImage() {
  wxMemoryInputStream in(resources::SplashPng.Data, resources::SplashPng.Size);
  return wxImage(in, wxBITMAP_TYPE_PNG);
}

std::future<wxImage>& PreparedPicture() {
  static std::future<wxImage> picture;
  return picture;
}

// The picture's opaque part (alpha from wxIMAGE_ALPHA_THRESHOLD on), in one
// pass over its alpha: a mask bitmap would first search the whole picture
// for a colour it does not use. Rows alike are one rectangle.
wxRegion OpaqueRegion(const wxImage& image) {
  const int width = image.GetWidth(), height = image.GetHeight();
  const unsigned char* alpha = image.GetAlpha();
  wxRegion region;
  std::vector<std::pair<int, int>> runs, previous; // [start, end) of each opaque run in a row
  int top = 0;                                      // the first row of `previous`' rectangles
  const auto close = [&](int bottom) {
    for (const auto& [start, end] : previous) region.Union(start, top, end - start, bottom - top);
  };
  for (int y = 0; y < height; ++y) {
    runs.clear();
    const unsigned char* row = alpha + static_cast<size_t>(y) * width;
    for (int x = 0; x < width;) {
      while (x < width && row[x] < wxIMAGE_ALPHA_THRESHOLD) ++x;
      const int start = x;
      while (x < width && row[x] >= wxIMAGE_ALPHA_THRESHOLD) ++x;
      if (x > start) runs.emplace_back(start, x);
    }
    if (runs == previous) continue;
    close(y);
    previous.swap(runs);
    top = y;
  }
  close(height);
  return region;
}

} // namespace

TSplashForm::TSplashForm(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_SHAPED | wxSTAY_ON_TOP) {
  std::future<wxImage>& prepared = PreparedPicture();
  const wxImage image = prepared.valid() ? prepared.get() : SplashImage();
  FPicture = wxBitmap(image);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  SetClientSize(FPicture.GetWidth(), FPicture.GetHeight());
  // Without a compositor the transparent corners would show the background.
  if (image.HasAlpha()) SetShape(OpaqueRegion(image));
  CentreOnScreen();
  Bind(wxEVT_PAINT, &TSplashForm::FormPaint, this);
}

TSplashForm::~TSplashForm() {
  if (SplashForm == this) SplashForm = nullptr;
}

void TSplashForm::FormPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.DrawBitmap(FPicture, 0, 0, true);
  const int bar = FTotal > 0 ? static_cast<int>(static_cast<long long>(BarRect.width) * FDone / FTotal) : 0;
  if (!FText.empty()) {
    dc.SetFont(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS));
    dc.SetTextForeground(wxColour(0xe0, 0xf2, 0xf1));
    dc.DrawText(FText, BarRect.x, TextTop);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 255, 255, 48)));
    dc.DrawRoundedRectangle(BarRect, 3);
    if (bar > 0) {
      dc.SetBrush(wxBrush(wxColour(0xff, 0xd1, 0x66)));
      dc.DrawRoundedRectangle(wxRect(BarRect.GetPosition(), wxSize(std::max(bar, BarRect.height), BarRect.height)), 3);
    }
  }
  FPaintedText = FText;
  FPaintedBar = bar;
  FPainted = true;
  ++FPaints;
}

void TSplashForm::ShowNow() {
  Show();
  Raise();
  // The map request leaves now, not at the next wait for the display.
  Update();
}

void TSplashForm::Paint() {
  // Where showing paints at once (Windows), or something let the paint
  // through since, it is on the screen already.
  if (!FPainted) PaintNow(std::chrono::milliseconds(1000));
  FLastPaint = std::chrono::steady_clock::now(); // the next state waits its interval like any
}

// Held back until the server keeps start-up waiting (StillWaiting paints it
// then): a paint now costs a frame for a request that is usually quicker.
void TSplashForm::CatalogLoading() { ShowState("Loading the game catalog...", 0, 0, false); }

void TSplashForm::PicturesLoading(int done, int total) {
  ShowState(wxString::Format("Loading pictures: %d of %d", done, total), done, total, done == 0);
}

void TSplashForm::ShowState(const wxString& text, int done, int total, bool always) {
  FText = text;
  FDone = done;
  FTotal = total;
  FBehind = true;
  const auto now = std::chrono::steady_clock::now();
  if (!IsShown() || (!always && now - FLastPaint < PaintInterval)) return;
  FLastPaint = now;
  FBehind = false;
  Refresh(false);
  // Short: a splash that does not get its paint must not hold up start-up.
  PaintNow(std::chrono::milliseconds(50));
}

void TSplashForm::StillWaiting() {
  if (!IsShown()) return;
  if (FBehind) {
    ShowState(FText, FDone, FTotal, true);
    return;
  }
  // Only what is already waiting: an expose of a part that was covered.
  PaintNow(std::chrono::milliseconds(1));
}

void TSplashForm::PaintNow(std::chrono::milliseconds patience) {
  const int before = FPaints;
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
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (FPaints == before && std::chrono::steady_clock::now() < deadline) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    Update();
    if (FPaints == before) wxMicroSleep(500); // the map comes in a few milliseconds: look often
  }
}

void PrepareSplashPicture() { PreparedPicture() = std::async(std::launch::async, SplashImage); }

} // namespace ostrel
