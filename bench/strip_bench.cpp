// One paint of the thumbnail strip with 10, 1,000 and 10,000 entries, real
// 110 x 90 JPEGs in a cache folder, into a strip-sized view as the window
// shows it: the first paint, a repaint, and the paint after a one-cell
// scroll, each with the picture cache; beside them the naive way, which
// reads and decodes every entry's file on every paint. The cache folder is
// watched, as in the program, so a repaint makes no system call. Goal: the
// paint after a scroll with 10,000 entries costs at most 2 times that with 10.
// Needs a display (bench/run uses Xvfb).
#include "base/Files.h"
#include "bench/Thumbnail.h"
#include "browse/CellPaths.h"
#include "browse/Strip.h"
#include "browse/wx/StripDraw.h"
#include "browse/wx/Thumbnails.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/mstream.h>

namespace {

using namespace ostrel;
using TClock = std::chrono::steady_clock;

constexpr int ViewWidth = 624; // the form's own strip, so that 10 entries scroll too
constexpr double Goal = 2.0;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Milliseconds(F&& f) {
  const auto start = TClock::now();
  f();
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The strip's view: a bitmap as wide as the scroll box, showing the strip
// from the scroll position on.
struct TView {
  wxBitmap Bitmap{ViewWidth, StripHeight, 24};
  wxMemoryDC Dc{Bitmap};
  void Paint(int position, const std::function<void(wxDC&, int, int, int)>& draw) {
    Dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    Dc.Clear();
    const int origin = position - StripLeft;
    draw(Dc, origin, origin + ViewWidth, origin);
  }
};

// The naive paint: every entry's file read and decoded, visible or not.
void PaintEverything(wxDC& dc, const TCatalog& info, const std::string& folder, int selected, int origin) {
  for (int i = 0; i < info.Count(); ++i) {
    const std::string path = CachePath(folder, info.Value(info.Name(i)));
    const std::string bytes = ReadFile(path);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    const wxImage image(in, wxBITMAP_TYPE_JPEG);
    if (i == selected) DrawFrame(dc, i, FrameColour(), origin);
    const TStripPoint at = PictureOrigin(i);
    dc.DrawBitmap(wxBitmap(image), at.X - origin, at.Y);
  }
}

struct TFigures {
  double First = 0, Repaint = 0, Scrolled = 0, Naive = 0;
};

TFigures Measure(int entries, const std::string& folder, const std::vector<std::string>& pictures) {
  std::string catalog;
  for (int i = 0; i < entries; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "Game %05d - g%05d.swf 640 480\r\n", i, i);
    catalog += line;
    char name[32];
    std::snprintf(name, sizeof name, "g%05d.jpg", i);
    WriteFileAtomically(folder + name, pictures[static_cast<size_t>(i) % pictures.size()]);
  }
  TCatalog info;
  info.Load(catalog);
  info.Value("warm the name index");
  TView view;
  TFigures f;
  constexpr int Rounds = 30;
  // Near the middle, with the view ending just left of cell `entering`'s
  // frame: a one-cell scroll then brings exactly one new picture, at any size.
  const int entering = std::min(entries - 1, entries / 2 + 6);
  const int start = std::max(0, StripCellWidth * entering + 3 - ViewWidth + StripLeft);
  const int selected = start / StripCellWidth + 1;
  std::vector<double> first, repaint, scrolled;
  for (int r = 0; r < Rounds; ++r) {
    TThumbnails thumbnails;
    thumbnails.Watch(folder);
    TCellPaths cells;
    const TStripContent content{info, selected, folder, cells};
    const auto draw = [&](wxDC& dc, int left, int right, int origin) { DrawStrip(dc, content, thumbnails, left, right, origin); };
    first.push_back(Milliseconds([&] { view.Paint(start, draw); }));
    repaint.push_back(Milliseconds([&] { view.Paint(start, draw); }));
    // One cell on: the view is painted whole at its new place, one picture is new.
    const int next = start + StripCellWidth;
    scrolled.push_back(Milliseconds([&] { view.Paint(next, draw); }));
  }
  f.First = Median(first);
  f.Repaint = Median(repaint);
  f.Scrolled = Median(scrolled);
  std::vector<double> naive;
  const int naiveRounds = entries >= 10'000 ? 1 : entries >= 1'000 ? 3 : Rounds;
  for (int r = 0; r < naiveRounds; ++r)
    naive.push_back(Milliseconds([&] { view.Paint(start, [&](wxDC& dc, int, int, int origin) { PaintEverything(dc, info, folder, selected, origin); }); }));
  f.Naive = Median(naive);
  return f;
}

} // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fputs("strip_bench: no display (run under Xvfb)\n", stderr);
    return 1;
  }
  wxInitAllImageHandlers();
  // The cache folder's watcher needs a running event loop, as in the program.
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  std::vector<std::string> pictures;
  for (int i = 0; i < 16; ++i) pictures.push_back(bench::Thumbnail(i));

  std::map<int, TFigures> figures;
  for (const int entries : {10, 1'000, 10'000}) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ostrel-strip-bench-" + std::to_string(entries));
    std::filesystem::create_directories(folder);
    const TFigures f = Measure(entries, folder.string() + "/", pictures);
    std::filesystem::remove_all(folder);
    figures[entries] = f;
    std::printf("strip, %6d entries: first paint %7.3f ms, repaint %7.3f ms, after a one-cell scroll %7.3f ms; "
                "decoding everything every paint %9.3f ms (%.0f times the paint after a scroll)\n",
                entries, f.First, f.Repaint, f.Scrolled, f.Naive, f.Naive / f.Scrolled);
    std::fflush(stdout);
  }
  std::printf("strip ratio 10,000 / 10 entries, paint after a one-cell scroll: %.2f, repaint: %.2f (goal: at most %.0f)\n",
              figures[10'000].Scrolled / figures[10].Scrolled, figures[10'000].Repaint / figures[10].Repaint, Goal);
  wxEntryCleanup();
  return 0;
}
