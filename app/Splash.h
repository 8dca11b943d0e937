#pragma once

#include "catalog/Loader.h"

#include <chrono>
#include <wx/bitmap.h>
#include <wx/frame.h>

namespace ostrel {

// Borderless, centred on the screen, sized to its picture; under the picture's
// title, what start-up waits for and a bar of the thumbnails done.
class TSplashForm : public wxFrame, public ILoadProgress {
public:
  explicit TSplashForm(wxWindow* parent);
  ~TSplashForm() override;

  // Shows the window at once; the window manager maps it while the program
  // goes on building its windows.
  void ShowNow();
  // Paints it before returning unless it was painted since it was shown,
  // waiting for the display to map it first: while start-up runs, no event
  // loop does it.
  void Paint();
  bool Painted() const { return FPainted; }

  void CatalogLoading() override;
  void PicturesLoading(int done, int total) override;
  // Paints what a paint left for later skipped, and any part of the window
  // uncovered since: the wait may be long.
  void StillWaiting() override;

  // What the last paint put on the screen: the text and the bar's filled width.
  const wxString& PaintedText() const { return FPaintedText; }
  int PaintedBar() const { return FPaintedBar; }
  int Paints() const { return FPaints; }

private:
  void FormPaint(wxPaintEvent& event);
  void ShowState(const wxString& text, int done, int total, bool always);
  void PaintNow(std::chrono::milliseconds patience);

  wxBitmap FPicture;
  bool FPainted = false;
  wxString FText;
  int FDone = 0, FTotal = 0;
  bool FBehind = false; // the state changed since the last paint
  wxString FPaintedText;
  int FPaintedBar = 0;
  int FPaints = 0;
  std::chrono::steady_clock::time_point FLastPaint;
};

extern TSplashForm* SplashForm;

// Decodes the splash's picture on a thread of its own while the toolkit
// makes the main window, the program's first and slowest; the next splash
// made takes it from there. Without it a splash decodes its picture itself.
void PrepareSplashPicture();

} // namespace ostrel
