// The game list, the thumbnail strip and the preview popup on the real main
// window, read back from the screen's pixels.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "browse/wx/Hint.h"
#include "play/wx/Progress.h"
#include "tests/support/Nginx.h"

#include <filesystem>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/headerctrl.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/uiaction.h>

namespace ostrel::test {
namespace {

// A distinct colour per game, far enough apart to survive JPEG.
wxColour GameColour(int i) { return wxColour(40 + (i * 70) % 200, 40 + (i * 130) % 200, 40 + (i * 50) % 200); }

bool Near(const wxColour& a, const wxColour& b, int tolerance = 12) {
  return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
         std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// The real pixels of a window's visible client area, in its client coordinates.
class TShot {
public:
  // `origin`: the x that the window's first column stands for (a strip x).
  explicit TShot(wxWindow* window, int origin = 0) : FShift(origin) {
    wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    // What a scroll box's viewport cuts off is not on the screen.
    for (wxWindow* p = window->GetParent(); p && !p->IsTopLevel(); p = p->GetParent())
      rect.Intersect(wxRect(p->ClientToScreen(wxPoint(0, 0)), p->GetClientSize()));
    FOrigin = window->ScreenToClient(rect.GetPosition());
    // The X server's own pixels: what the player sees.
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, std::max(1, rect.width),
                                                  std::max(1, rect.height));
    if (!pixels) return;
    FImage.Create(gdk_pixbuf_get_width(pixels), gdk_pixbuf_get_height(pixels));
    const int stride = gdk_pixbuf_get_rowstride(pixels), channels = gdk_pixbuf_get_n_channels(pixels);
    const guchar* data = gdk_pixbuf_get_pixels(pixels);
    for (int y = 0; y < FImage.GetHeight(); ++y)
      for (int x = 0; x < FImage.GetWidth(); ++x) {
        const guchar* p = data + y * stride + x * channels;
        FImage.SetRGB(x, y, p[0], p[1], p[2]);
      }
    g_object_unref(pixels);
  }
  bool Shows(int x) const { return FImage.IsOk() && x - FShift - FOrigin.x >= 0 && x - FShift - FOrigin.x < FImage.GetWidth(); }
  // The pixel at (x, y).
  wxColour At(int x, int y) const {
    const int ix = x - FShift - FOrigin.x, iy = y - FOrigin.y;
    if (!FImage.IsOk() || ix < 0 || iy < 0 || ix >= FImage.GetWidth() || iy >= FImage.GetHeight()) return wxColour(1, 2, 3);
    return wxColour(FImage.GetRed(ix, iy), FImage.GetGreen(ix, iy), FImage.GetBlue(ix, iy));
  }

private:
  wxImage FImage;
  wxPoint FOrigin;
  int FShift;
};

// The strip on the screen, in strip coordinates.
TShot StripShot(TMainForm* form) { return TShot(form->PaintBox, form->ScrollBox->FirstColumn()); }
// A strip point on the screen.
wxPoint StripOnScreen(TMainForm* form, int x, int y) {
  return form->PaintBox->ClientToScreen(wxPoint(form->ScrollBox->PaintBoxX(x), y));
}

class BrowseWindowTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FServer.Put("_flashers_/ad.html", "<html></html>");
  }

  // Games named by `names`, game i with thumbnail "g<i>.jpg" in GameColour(i),
  // in a window with a client area `width` pixels wide.
  TMainForm* Start(const std::vector<std::string>& names, int width = 1400) {
    std::string catalog;
    for (size_t i = 0; i < names.size(); ++i) {
      catalog += names[i] + " - g" + std::to_string(i) + ".swf\r\n";
      if (!std::filesystem::exists(FServer.Root() + "_flashers_/g" + std::to_string(i) + ".jpg"))
        FServer.Put("_flashers_/g" + std::to_string(i) + ".jpg", Jpeg(110, 90, GameColour(static_cast<int>(i))));
    }
    FServer.Put("_flashers_/info.txt", catalog);
    TMainForm* form = StartPlayer(FServer.HostAndPort());
    form->Maximize(false);
    form->SetClientSize(width, 600);
    form->Move(0, 0);
    form->Raise();
    // A window manager places the window in its own time: wait until it stays put.
    wxPoint last(-1, -1);
    int still = 0;
    RunUntil([&] {
      const wxPoint now = form->ListBox->GetScreenPosition();
      still = now == last ? still + 1 : 0;
      last = now;
      return form->PaintBox->IsShownOnScreen() && form->ScrollBox->GetSize().x == width && still >= 3;
    }, 5000);
    form->PaintBox->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++FPaints;
      event.Skip();
    });
    return form;
  }
  TMainForm* StartNumbered(int n, int width = 1400) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("Game " + std::to_string(i));
    return Start(names, width);
  }

  // Repaints the whole strip and waits for the paint to be done.
  void Repaint(TMainForm* form) {
    const int before = FPaints;
    form->PaintBox->Refresh();
    RunUntil([&] { return FPaints > before; }, 5000);
    RunPendingEvents(); // the paint's own error box comes right after it
  }

  // Waits until the strip on the screen satisfies `ok`, and returns it.
  static TShot StripWhen(TMainForm* form, const std::function<bool(const TShot&)>& ok) {
    std::unique_ptr<TShot> shot;
    RunUntil([&] {
      shot = std::make_unique<TShot>(StripShot(form));
      return ok(*shot);
    }, 5000);
    return *shot;
  }
  // The picture of cell i is on the screen in its colour.
  static bool CellShows(const TShot& shot, int cell, const wxColour& colour) {
    return Near(shot.At(120 * cell + 5 + 55, 5 + 45), colour) && Near(shot.At(120 * cell + 5, 5), colour) &&
           Near(shot.At(120 * cell + 5 + 109, 5 + 89), colour);
  }
  // Cell i's frame, all four sides, in `colour`.
  static bool FrameIs(const TShot& shot, int cell, const wxColour& colour) {
    const int l = 120 * cell + 3, r = 120 * cell + 122;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{l, 3}, {l + 1, 4}, {r, 123}, {r - 1, 122}, {l + 60, 3}, {l, 60}, {r, 60}, {l + 60, 123}})
      if (shot.At(x, y) != colour) return false; // a solid fill comes out exact
    return true;
  }
  static wxColour Back(TMainForm* form) { return form->ScrollBox->GetBackgroundColour(); }
  static wxPoint OnScreen(wxWindow* window, int x, int y) { return window->ClientToScreen(wxPoint(x, y)); }


  TNginx FServer;
  int FPaints = 0;
  wxUIActionSimulator FInput;
};

const wxColour Blue(0, 0, 255);

TEST_F(BrowseWindowTest, CellsInCatalogOrderWithTheSelectionFrame) {
  TMainForm* form = StartNumbered(10);
  ASSERT_TRUE(FErrors.empty()) << FErrors.front();
  EXPECT_EQ(form->ScrollBox->StripWidth(), 1205);
  TShot shot = StripWhen(form, [](const TShot& s) { return CellShows(s, 0, GameColour(0)) && CellShows(s, 9, GameColour(9)); });
  const wxColour back = Back(form);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(CellShows(shot, i, GameColour(i))) << "cell " << i;
    // At its own size: right of and below the picture lies the background.
    EXPECT_TRUE(Near(shot.At(120 * i + 5 + 110, 50), back, 2)) << "cell " << i;
    EXPECT_TRUE(Near(shot.At(120 * i + 60, 5 + 90), back, 2)) << "cell " << i;
  }
  // Row 0 selected: a blue 2-pixel frame from (3, 3) to (122, 123), nothing outside it.
  EXPECT_TRUE(FrameIs(shot, 0, Blue));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 60}, {123, 60}, {60, 2}, {60, 124}, {5, 96}})
    EXPECT_TRUE(Near(shot.At(x, y), back, 2)) << x << "," << y;
  EXPECT_TRUE(FrameIs(shot, 9, back));

  // Cell 9 of 10: its frame spans x = 1083 ... 1202.
  form->ListBox->SetSelection(9);
  form->ListBoxClick();
  shot = StripWhen(form, [](const TShot& s) { return Near(s.At(1083, 60), Blue, 2); });
  EXPECT_TRUE(FrameIs(shot, 9, Blue));
  EXPECT_TRUE(FrameIs(shot, 0, back));
  EXPECT_TRUE(Near(shot.At(1082, 60), back, 2));
  EXPECT_TRUE(Near(shot.At(1203, 60), back, 2));
  // A repaint draws the same.
  Repaint(form);
  shot = StripShot(form);
  EXPECT_TRUE(FrameIs(shot, 9, Blue));
  EXPECT_TRUE(CellShows(shot, 9, GameColour(9)));
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(BrowseWindowTest, ArrowKeysAndPressesMoveTheFrame) {
  TMainForm* form = StartNumbered(40);
  int listEvents = 0;
  form->ListBox->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) {
    ++listEvents;
    e.Skip();
  });
  wxUIActionSimulator input;
  form->ListBox->SetFocus();
  RunUntil([&] { return form->ListBox->HasFocus(); }, 3000);

  const struct {
    int Key, Row;
  } keys[] = {{WXK_DOWN, 1}, {WXK_DOWN, 2}, {WXK_UP, 1}, {WXK_END, 39}, {WXK_HOME, 0}, {WXK_PAGEDOWN, -2}};
  int previous = 0;
  for (const auto& k : keys) {
    input.Char(k.Key);
    ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() != previous; }, 3000)) << k.Key;
    const int row = k.Row == -2 ? form->ListBox->Selected() : k.Row;
    EXPECT_EQ(form->ListBox->Selected(), row);
    // The strip scrolls the new cell into view; the old one may have gone out of it.
    const auto moved = [&](const TShot& s) { return FrameIs(s, row, Blue) && (!s.Shows(120 * previous) || FrameIs(s, previous, Back(form))); };
    EXPECT_TRUE(moved(StripWhen(form, moved))) << "key " << k.Key;
    previous = row;
  }
  const int keyEvents = listEvents;
  EXPECT_EQ(keyEvents, 6);

  // A left press, a right press: each selects its cell, without a list event.
  input.Char(WXK_HOME);
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 0 && form->ScrollBox->GetViewStart().x == 5; }, 3000));
  const struct {
    int X, Button, Row;
  } presses[] = {{120 * 3 + 60, wxMOUSE_BTN_LEFT, 3}, {120 * 7 + 1, wxMOUSE_BTN_RIGHT, 7}, {120 * 2 + 119, wxMOUSE_BTN_MIDDLE, 2},
                 {120 * 9 + 50, wxMOUSE_BTN_RIGHT, 9}};
  for (const auto& p : presses) {
    input.MouseMove(StripOnScreen(form, p.X, 60));
    input.MouseClick(p.Button);
    ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == p.Row; }, 3000)) << p.X;
    const TShot shot = StripWhen(form, [&](const TShot& s) { return FrameIs(s, p.Row, Blue); });
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(FrameIs(shot, i, i == p.Row ? Blue : Back(form))) << p.X << " cell " << i;
  }
  // A press in the end margin keeps the selection, and the scroll check
  // brings the selected cell back.
  const int maximum = form->ScrollBox->GetVirtualSize().x - form->ScrollBox->GetClientSize().x;
  form->ScrollBox->Scroll(maximum, -1);
  ASSERT_TRUE(RunUntil([&] { return StripShot(form).Shows(4802); }, 3000));
  input.MouseMove(StripOnScreen(form, 4802, 60));
  input.MouseClick();
  ASSERT_TRUE(RunUntil([&] { return form->ScrollBox->GetViewStart().x == 120 * 9 + 5; }, 3000));
  EXPECT_EQ(form->ListBox->Selected(), 9);
  EXPECT_EQ(listEvents, keyEvents + 1); // the Home key
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(BrowseWindowTest, TheSelectedCellIsScrolledIntoView) {
  TMainForm* form = StartNumbered(20, 624);
  ASSERT_EQ(form->ScrollBox->GetSize().x, 624);
  const int maximum = form->ScrollBox->GetVirtualSize().x - form->ScrollBox->GetClientSize().x;
  const auto select = [&](int row) {
    form->ListBox->SetSelection(row);
    form->ListBoxClick();
    return form->ScrollBox->GetViewStart().x;
  };
  for (int row = 0; row <= 4; ++row) EXPECT_EQ(select(row), 0) << row;
  EXPECT_EQ(select(5), std::min(605, maximum));
  // Cell 5's picture is now at the left edge of the box, in view.
  TShot shot = StripWhen(form, [&](const TShot& s) { return CellShows(s, 5, GameColour(5)); });
  EXPECT_TRUE(CellShows(shot, 5, GameColour(5)));
  EXPECT_TRUE(FrameIs(shot, 5, Blue));
  EXPECT_EQ(select(0), 5);
  shot = StripWhen(form, [&](const TShot& s) { return CellShows(s, 1, GameColour(1)) && FrameIs(s, 0, Blue); });
  EXPECT_TRUE(FrameIs(shot, 0, Blue));
  EXPECT_EQ(select(19), maximum);
  shot = StripWhen(form, [&](const TShot& s) { return CellShows(s, 19, GameColour(19)); });
  EXPECT_TRUE(CellShows(shot, 19, GameColour(19)));
  // No selection: back to the start.
  form->ListBox->SetSelection(-1);
  form->ListBoxClick();
  EXPECT_EQ(form->ScrollBox->GetViewStart().x, 0);
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(BrowseWindowTest, TheTooltipChangesOnlyInAnotherCell) {
  TMainForm* form = StartNumbered(3);
  const auto move = [&](int x) {
    wxMouseEvent event(wxEVT_MOTION);
    event.m_x = x;
    event.m_y = 50;
    form->PaintBoxMouseMove(event);
    return form->PaintBox->GetToolTipText();
  };
  // Every time the toolkit's tooltip is set or taken away, it says so.
  int changes = 0;
  const gulong watch = g_signal_connect_swapped(form->PaintBox->GetHandle(), "notify::tooltip-text",
                                                G_CALLBACK(+[](int* count) { ++*count; }), &changes);
  const auto changed = [&] { return std::exchange(changes, 0) > 0; };
  EXPECT_EQ(form->PaintBox->GetToolTipText(), "");
  const struct {
    int X;
    const char* Text;
    bool Changed;
  } moves[] = {
      {10, "Game 0", true},  {119, "Game 0", false}, {60, "Game 0", false}, // within a cell nothing is set again
      {240, "Game 2", true}, {362, "Game 2", false},                       // the end margin leaves it
      {121, "Game 1", true}, {239, "Game 1", false},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(move(m.X), m.Text) << m.X;
    EXPECT_EQ(changed(), m.Changed) << m.X;
  }
  g_signal_handler_disconnect(form->PaintBox->GetHandle(), watch);
}

// A catalog of `n` games sharing eight thumbnails, all but the last, whose
// picture is its own: any number of entries costs nine files.
const wxColour LastColour(250, 130, 20);
wxColour SharedColour(int i) { return GameColour(i % 8); }

class HugeStripTest : public BrowseWindowTest, public testing::WithParamInterface<int> {
protected:
  TMainForm* StartShared(int n) {
    std::string catalog;
    catalog.reserve(static_cast<size_t>(n) * 24);
    for (int i = 0; i < n - 1; ++i) catalog += "Game " + std::to_string(i) + " - s" + std::to_string(i % 8) + ".swf\r\n";
    catalog += "Game " + std::to_string(n - 1) + " - last.swf\r\n";
    for (int k = 0; k < 8; ++k) FServer.Put("_flashers_/s" + std::to_string(k) + ".jpg", Jpeg(110, 90, GameColour(k)));
    FServer.Put("_flashers_/last.jpg", Jpeg(110, 90, LastColour));
    FServer.Put("_flashers_/info.txt", catalog);
    TMainForm* form = StartPlayer(FServer.HostAndPort());
    form->Maximize(false);
    form->SetClientSize(1000, 600);
    form->Move(0, 0);
    form->Raise();
    RunUntil([&] { return form->PaintBox->IsShownOnScreen() && form->ScrollBox->GetSize().x == 1000; }, 10000);
    return form;
  }
};

TEST_P(HugeStripTest, EndShowsTheLastCellAndAPressOnItSelectsTheLastRow) {
  const int n = GetParam();
  TMainForm* form = StartShared(n);
  ASSERT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_EQ(form->ListBox->Count(), n);
  EXPECT_EQ(form->ScrollBox->StripWidth(), n * 120 + 5);
  EXPECT_TRUE(CellShows(StripWhen(form, [](const TShot& s) { return CellShows(s, 7, SharedColour(7)); }), 7, SharedColour(7)));

  // A press gives the strip the keys; End goes to the strip's end.
  FInput.MouseMove(StripOnScreen(form, 120 * 1 + 60, 60));
  FInput.MouseClick();
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 1 && form->PaintBox->HasFocus(); }, 10000));
  FInput.Char(WXK_END);
  ASSERT_TRUE(RunUntil([&] { return form->ScrollBox->GetViewStart().x == form->ScrollBox->Maximum(); }, 10000));
  EXPECT_EQ(form->ScrollBox->Maximum(), 3 + n * 120 + 5 - form->ScrollBox->GetClientSize().x);
  TShot shot = StripWhen(form, [&](const TShot& s) { return CellShows(s, n - 1, LastColour); });
  EXPECT_TRUE(CellShows(shot, n - 1, LastColour));
  EXPECT_TRUE(CellShows(shot, n - 2, SharedColour(n - 2)));

  // A press on it selects the last row and frames it; its name is the tooltip.
  FInput.MouseMove(StripOnScreen(form, 120 * (n - 1) + 60, 60));
  FInput.MouseClick();
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == n - 1; }, 10000));
  EXPECT_TRUE(FrameIs(StripWhen(form, [&](const TShot& s) { return FrameIs(s, n - 1, Blue); }), n - 1, Blue));
  EXPECT_EQ(form->PaintBox->GetToolTipText(), "Game " + std::to_string(n - 1));
  // The end margin right of it is no cell.
  FInput.MouseMove(StripOnScreen(form, 120 * n + 2, 60));
  FInput.MouseClick();
  RunPendingEvents();
  EXPECT_EQ(form->ListBox->Selected(), n - 1);

  // Home, and the list's own End, which scrolls the strip by the selection.
  FInput.Char(WXK_HOME);
  ASSERT_TRUE(RunUntil([&] { return form->ScrollBox->GetViewStart().x == 0; }, 10000));
  EXPECT_TRUE(CellShows(StripWhen(form, [](const TShot& s) { return CellShows(s, 0, SharedColour(0)); }), 0, SharedColour(0)));
  form->ListBox->SetFocus();
  FInput.Char(WXK_HOME);
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 0; }, 10000));
  FInput.Char(WXK_END);
  ASSERT_TRUE(RunUntil([&] { return form->ScrollBox->GetViewStart().x == form->ScrollBox->Maximum(); }, 10000));
  EXPECT_TRUE(CellShows(StripWhen(form, [&](const TShot& s) { return CellShows(s, n - 1, LastColour); }), n - 1, LastColour));
  EXPECT_TRUE(FErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, HugeStripTest, testing::Values(100'000, 1'000'000));

TEST_F(BrowseWindowTest, AWheelNotchMovesTheStripOneCell) {
  TMainForm* form = StartNumbered(40, 624);
  FInput.MouseMove(StripOnScreen(form, 300, 60));
  RunUntil([&] { return wxFindWindowAtPoint(wxGetMousePosition()) == form->PaintBox; }, 10000);
  // X buttons 4 and 5 are the vertical wheel, 6 and 7 the horizontal one.
  const auto turn = [&](int button, int expected) {
    EXPECT_EQ(std::system(("xdotool click " + std::to_string(button)).c_str()), 0);
    EXPECT_TRUE(RunUntil([&] { return form->ScrollBox->GetViewStart().x == expected; }, 10000))
        << "button " << button << ": " << form->ScrollBox->GetViewStart().x;
  };
  turn(5, 120);
  turn(5, 240);
  turn(4, 120);
  turn(7, 240);
  turn(6, 120);
  turn(4, 0);
  turn(4, 0); // not before the start
  EXPECT_TRUE(CellShows(StripWhen(form, [](const TShot& s) { return CellShows(s, 0, GameColour(0)); }), 0, GameColour(0)));
}

TEST_F(BrowseWindowTest, ThePictureCoversTheFrameWhereItIsLarger) {
  // 130 x 130 from (5, 5): over the frame's right and bottom bars, not its left and top.
  FServer.Put("_flashers_/g0.jpg", Jpeg(130, 130, GameColour(0)));
  TMainForm* form = StartNumbered(3);
  const TShot shot = StripWhen(form, [](const TShot& s) { return CellShows(s, 0, GameColour(0)) && CellShows(s, 2, GameColour(2)); });
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 60}, {4, 60}, {60, 3}, {60, 4}})
    EXPECT_EQ(shot.At(x, y), Blue) << x << "," << y;
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{121, 60}, {122, 60}, {60, 122}, {60, 123}, {122, 123}})
    EXPECT_TRUE(Near(shot.At(x, y), GameColour(0))) << x << "," << y;
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(BrowseWindowTest, TheScrollCheckCountsTheBoxsBorder) {
  // A theme whose scroll boxes have a 3-pixel border: the box is 624 wide
  // outside and 618 inside, and the check uses the outer width.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "scrolledwindow { border: 3px solid black; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_USER);
  TMainForm* form = StartNumbered(20, 624);
  ASSERT_EQ(form->ScrollBox->GetSize().x, 624);
  ASSERT_EQ(form->ScrollBox->GetClientSize().x, 618);
  const auto select = [&](int row) {
    form->ListBox->SetSelection(row);
    form->ListBoxClick();
    return form->ScrollBox->GetViewStart().x;
  };
  // Cell 5's picture at v = 605: in view while 605 <= p + 624 - 120.
  form->ScrollBox->Scroll(101, -1);
  EXPECT_EQ(select(5), 101);
  form->ScrollBox->Scroll(100, -1);
  EXPECT_EQ(select(5), 605);
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
}

TEST_F(BrowseWindowTest, TypedLettersFindARowAndEnterStartsThePause) {
  TMainForm* form = Start({"Apple", "Banana", "Berry", "Blueberry", "Cherry", "banana split"});
  int listEvents = 0;
  form->ListBox->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) {
    ++listEvents;
    e.Skip();
  });
  form->ListBox->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->HasFocus(); }, 10000));
  // Case as the names compare: "B" finds "Banana", and "lue" typed right after it "Blueberry".
  FInput.Char('B', wxMOD_SHIFT);
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 1; }, 10000));
  EXPECT_TRUE(FrameIs(StripWhen(form, [&](const TShot& s) { return FrameIs(s, 1, Blue); }), 1, Blue));
  EXPECT_EQ(listEvents, 1); // as a key of the list's own: the strip follows
  FInput.Text("lue");
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 3; }, 10000));
  EXPECT_EQ(listEvents, 2);

  // Enter does what a double click does: the advertisement pause.
  ASSERT_FALSE(ProgressForm->IsShown());
  FInput.Char(WXK_RETURN);
  ASSERT_TRUE(RunUntil([] { return ProgressForm->IsShown(); }, 10000));
  ProgressForm->Hide();

  // On the strip, when a press gave it the keys.
  FInput.MouseMove(StripOnScreen(form, 120 * 2 + 60, 60));
  FInput.MouseClick();
  ASSERT_TRUE(RunUntil([&] { return form->ListBox->Selected() == 2 && form->PaintBox->HasFocus(); }, 10000));
  FInput.Char(WXK_RETURN);
  ASSERT_TRUE(RunUntil([] { return ProgressForm->IsShown(); }, 10000));
  ProgressForm->Hide();
  EXPECT_EQ(form->ListBox->Selected(), 2);
  EXPECT_TRUE(FErrors.empty());
}

// The game number k of a catalog line "name=g<k>.swf".
int GameOf(const std::string& line) { return std::stoi(line.substr(line.find("=g") + 2)); }

TEST_F(BrowseWindowTest, TheToggleReordersRowsCatalogAndStripTogether) {
  // Names a whole-line sort would order unlike a name sort: a prefix of
  // another name, names equal up to case, a hyphen.
  std::vector<std::string> names{"Tank Wars", "tank", "Apple", "Tank", "Zebra", "re-play", "replay"};
  for (int i = 0; i < 25; ++i) names.push_back("Filler " + std::to_string(10 + i));
  TMainForm* form = Start(names);
  ASSERT_TRUE(FErrors.empty()) << FErrors.front();
  const std::vector<std::string> serial = form->FInfo.Lines();
  int listEvents = 0;
  form->ListBox->Bind(wxEVT_LISTBOX, [&](wxCommandEvent&) { ++listEvents; });
  form->ListBox->SetSelection(3);
  form->ListBox->ScrollToRow(2);
  const size_t top = form->ListBox->GetVisibleRowsBegin();
  ASSERT_EQ(form->HeaderControl->SectionText(), "Alphabetical");

  wxUIActionSimulator input;
  const auto click = [&] {
    const wxString before = form->HeaderControl->SectionText();
    input.MouseMove(OnScreen(form->HeaderControl, 75, 8));
    input.MouseClick();
    return RunUntil([&] { return form->HeaderControl->SectionText() != before; }, 3000);
  };
  // Every row names its catalog line, and the strip shows the lines' pictures in that order
  // (by name: "tank" and "Tank" both show the first one's).
  const auto rowsMatchCatalog = [&] {
    EXPECT_EQ(form->ListBox->Count(), form->FInfo.Count());
    for (int i = 0; i < form->ListBox->Count(); ++i)
      EXPECT_EQ(form->ListBox->Text(i).utf8_string(), form->FInfo.Name(i)) << "row " << i;
    const auto ordered = [&](const TShot& s) {
      for (int i = 0; i < 11; ++i)
        if (!CellShows(s, i, GameColour(GameOf("=" + form->FInfo.Value(form->FInfo.Name(i)))))) return false;
      return true;
    };
    EXPECT_TRUE(ordered(StripWhen(form, ordered)));
  };

  ASSERT_TRUE(click());
  EXPECT_EQ(form->HeaderControl->SectionText(), "Serial");
  EXPECT_TRUE(form->ListBox->Sorted());
  const std::vector<std::string> expectedStart{"Apple=g2.swf", "Filler 10=g7.swf"};
  const std::vector<std::string> sorted = form->FInfo.Lines();
  EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.begin() + 2), expectedStart);
  const std::vector<std::string> tail(sorted.end() - 6, sorted.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"re-play=g5.swf", "replay=g6.swf", "tank=g1.swf", "Tank=g3.swf",
                                            "Tank Wars=g0.swf", "Zebra=g4.swf"}));
  rowsMatchCatalog();
  // The row number and the top row stay; the game there is another one now.
  EXPECT_EQ(form->ListBox->Selected(), 3);
  EXPECT_EQ(form->ListBox->GetVisibleRowsBegin(), top);
  EXPECT_EQ(form->ListBox->Text(3), "Filler 12");

  ASSERT_TRUE(click());
  EXPECT_EQ(form->HeaderControl->SectionText(), "Alphabetical");
  EXPECT_FALSE(form->ListBox->Sorted());
  EXPECT_EQ(form->FInfo.Lines(), serial);
  rowsMatchCatalog();
  EXPECT_EQ(form->ListBox->Text(3), "Tank");
  EXPECT_EQ(form->ListBox->Selected(), 3);
  EXPECT_EQ(form->ListBox->GetVisibleRowsBegin(), top);
  EXPECT_EQ(listEvents, 0);
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(BrowseWindowTest, AnEmptyCatalogOnlyChangesTheHeader) {
  TMainForm* form = Start({});
  wxHeaderCtrlEvent event(wxEVT_HEADER_CLICK);
  form->HeaderControlSectionClick(event);
  EXPECT_EQ(form->HeaderControl->SectionText(), "Serial");
  Repaint(form);
  form->HeaderControlSectionClick(event);
  EXPECT_EQ(form->HeaderControl->SectionText(), "Alphabetical");
  EXPECT_EQ(form->ListBox->Count(), 0);
  EXPECT_EQ(form->FInfo.Count(), 0);
  Repaint(form);
  EXPECT_TRUE(Near(StripShot(form).At(60, 50), Back(form), 2));
  EXPECT_TRUE(FErrors.empty());
}

// What the list's handlers left right after a mouse movement, before any
// timer can tick: the moment a movement that entered a slot was handled.
class TAfterMotion : public wxEvtHandler {
public:
  explicit TAfterMotion(TMainForm* form) : FForm(form) { form->ListBox->PushEventHandler(this); }
  ~TAfterMotion() override { FForm->ListBox->RemoveEventHandler(this); }

  bool ProcessEvent(wxEvent& event) override {
    const std::int32_t item = FForm->FItem;
    const bool done = wxEvtHandler::ProcessEvent(event); // the list's own handlers
    if (event.GetEventType() == wxEVT_MOTION) {
      ++Moves;
      Waiting = FForm->ShowHintTimer.IsRunning();
      Shown = HintForm->IsShown();
      if (FForm->FItem != item) Entered = {FForm->FItem, Waiting, Shown};
    }
    if (event.GetEventType() == wxEVT_LEAVE_WINDOW) ++Leaves;
    return done;
  }

  struct TState {
    std::int32_t Item = NoItem;
    bool Waiting = false, Shown = false;
  };
  TState Entered; // after the last movement into another slot
  int Moves = 0, Leaves = 0;
  bool Waiting = false, Shown = false; // after the last movement

private:
  TMainForm* FForm;
};

class PopupTest : public BrowseWindowTest {
protected:
  void TearDown() override {
    FAfter.reset();
    BrowseWindowTest::TearDown();
  }
  static bool PopupShows(const wxColour& colour) {
    const TShot shot(HintForm);
    return Near(shot.At(55, 45), colour) && Near(shot.At(0, 0), colour) && Near(shot.At(109, 89), colour);
  }
  // Moves the real pointer to list client (x, y) and waits until the list
  // has handled the movement into another slot; it started the wait.
  void Enter(TMainForm* form, int x, int y, int slot) {
    if (!FAfter) FAfter = std::make_unique<TAfterMotion>(form);
    FAfter->Entered = {};
    FInput.MouseMove(OnScreen(form->ListBox, x, y));
    ASSERT_TRUE(RunUntil([&] { return FAfter->Entered.Item == slot; }, 10000)) << slot;
    EXPECT_TRUE(FAfter->Entered.Waiting) << slot;
    EXPECT_FALSE(FAfter->Entered.Shown) << slot;
  }
  void Rest(TMainForm* form, int slot, int x = 60) { Enter(form, x, slot * 20 + 10, slot); }
  // The popup's tick, by hand; its own display time is then left out, so
  // that a slow machine never sees it hide before the test looks.
  static void ShowPopup(TMainForm* form) {
    form->ShowHintTimerTimer();
    form->HideHintTimer.Stop();
  }

  std::unique_ptr<TAfterMotion> FAfter;
};

TEST_F(PopupTest, ShowsThePictureBelowThePointerThenHides) {
  TMainForm* form = StartNumbered(30);
  form->ListBox->SetFocus();
  Rest(form, 2);
  EXPECT_EQ(form->ShowHintTimer.GetInterval(), 500);
  EXPECT_TRUE(form->ShowHintTimer.IsOneShot());

  form->ShowHintTimerTimer();
  const wxPoint pointer = wxGetMousePosition();
  EXPECT_TRUE(HintForm->IsShown());
  EXPECT_FALSE(form->ShowHintTimer.IsRunning());
  EXPECT_TRUE(form->HideHintTimer.IsRunning());
  EXPECT_EQ(form->HideHintTimer.GetInterval(), 2500);
  EXPECT_TRUE(form->HideHintTimer.IsOneShot());
  form->HideHintTimer.Stop();
  EXPECT_EQ(HintForm->GetPosition(), wxPoint(pointer.x, pointer.y + 18));
  EXPECT_EQ(HintForm->GetClientSize(), wxSize(120, 120));
  EXPECT_EQ(HintForm->FileName(), MainForm->FTempPath + "g2.jpg");
  EXPECT_TRUE(RunUntil([] { return PopupShows(GameColour(2)); }, 10000));
  // At its own size: the background right of and below the picture.
  const TShot shot(HintForm);
  EXPECT_TRUE(Near(shot.At(115, 60), HintForm->GetBackgroundColour(), 2));
  EXPECT_TRUE(Near(shot.At(60, 115), HintForm->GetBackgroundColour(), 2));
  // It never takes the focus.
  EXPECT_TRUE(form->ListBox->HasFocus());

  form->HideHintTimerTimer();
  EXPECT_FALSE(HintForm->IsShown());
  EXPECT_FALSE(form->HideHintTimer.IsRunning());
  // Resting on in the same slot brings nothing back.
  const int moves = FAfter->Moves;
  FInput.MouseMove(OnScreen(form->ListBox, 64, 2 * 20 + 14));
  ASSERT_TRUE(RunUntil([&] { return FAfter->Moves > moves; }, 10000));
  EXPECT_FALSE(FAfter->Waiting);
  EXPECT_FALSE(FAfter->Shown);

  // Another slot hides a showing popup and starts the wait again.
  Rest(form, 3);
  ShowPopup(form);
  ASSERT_TRUE(HintForm->IsShown());
  Rest(form, 1); // upwards: the popup covers the slots below the pointer
  ShowPopup(form);
  ASSERT_TRUE(HintForm->IsShown());
  // Leaving the list hides it at once, with its own display time left out.
  const int leaves = FAfter->Leaves;
  FInput.MouseMove(OnScreen(form->ListBox, 200, 50)); // right of the list
  ASSERT_TRUE(RunUntil([&] { return FAfter->Leaves > leaves; }, 10000));
  EXPECT_FALSE(HintForm->IsShown());
  EXPECT_FALSE(form->ShowHintTimer.IsRunning());
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(PopupTest, NoPopupBelowTheLastRow) {
  TMainForm* form = StartNumbered(3);
  Rest(form, 5);
  form->ShowHintTimerTimer();
  const wxPoint pointer = wxGetMousePosition();
  EXPECT_FALSE(HintForm->IsShown());
  EXPECT_EQ(HintForm->GetPosition(), wxPoint(pointer.x, pointer.y + 18)); // moved all the same
  EXPECT_FALSE(form->HideHintTimer.IsRunning());
}

TEST_F(PopupTest, AScrolledListShowsTheRowUnderThePointer) {
  TMainForm* form = StartNumbered(40);
  form->ListBox->ScrollToRow(7);
  ASSERT_EQ(form->ListBox->GetVisibleRowsBegin(), 7u);
  Rest(form, 0);
  ShowPopup(form);
  EXPECT_EQ(HintForm->FileName(), MainForm->FTempPath + "g7.jpg");
  EXPECT_TRUE(RunUntil([] { return PopupShows(GameColour(7)); }, 10000));
}

TEST_F(PopupTest, RowsGrownForABigFontAreTheSlots) {
  TMainForm* form = StartNumbered(30);
  form->ListBox->SetFont(form->ListBox->GetFont().Scaled(2.0f));
  form->ListBox->SetItemCount(form->ListBox->Count()); // measured again
  int height = 0;
  form->ListBoxMeasureItem(0, height);
  ASSERT_GT(height, 20);
  ASSERT_EQ(form->ListBox->GetItemRect(4).GetTop(), 4 * height);
  // The pointer low in row 4, where 20-pixel slots would say a later row.
  Enter(form, 60, 4 * height + height - 2, 4);
  ShowPopup(form);
  EXPECT_EQ(HintForm->FileName(), MainForm->FTempPath + "g4.jpg");
  EXPECT_TRUE(RunUntil([] { return PopupShows(GameColour(4)); }, 10000));
}

TEST_F(BrowseWindowTest, ABrokenCacheFileLeavesItsCellEmptyIsReportedOnceAndFetchedAgainAtTheNextStart) {
  FServer.Put("_flashers_/g2.jpg", "not a picture");
  TMainForm* form = StartNumbered(6);
  const std::string broken = MainForm->FTempPath + "g2.jpg";
  const std::string removed = "Cannot read picture \"" + broken + "\". Not a valid JPEG file. It will be fetched again at the next start.";
  ASSERT_TRUE(RunUntil([&] { return !FErrors.empty(); }, 10000));
  EXPECT_EQ(FErrors, std::vector<std::string>{removed});
  EXPECT_FALSE(std::filesystem::exists(broken));
  const wxColour back = Back(form);
  form->ListBox->SetSelection(2);
  Repaint(form);
  // The later cells are drawn; the broken one keeps its frame and no picture.
  TShot shot = StripWhen(form, [](const TShot& s) { return CellShows(s, 5, GameColour(5)); });
  for (int i : {0, 1, 3, 4, 5}) EXPECT_TRUE(CellShows(shot, i, GameColour(i))) << i;
  EXPECT_TRUE(Near(shot.At(120 * 2 + 60, 50), back, 2));
  EXPECT_TRUE(FrameIs(shot, 2, Blue));
  // Gone by the program's own hand: no news at later paints, nor in the popup.
  Repaint(form);
  Repaint(form);
  HintForm->SetFileName(broken);
  HintForm->ShowAndRaise();
  EXPECT_TRUE(RunUntil([&] { return Near(TShot(HintForm).At(55, 45), HintForm->GetBackgroundColour(), 2); }, 10000));
  RunPendingEvents(); // a report of that paint would be queued by now
  HintForm->Hide();
  EXPECT_EQ(FErrors, std::vector<std::string>{removed});

  // Broken again: removed and reported again, once.
  WriteTextFile(broken, "still not a picture");
  ASSERT_TRUE(RunUntil([&] {
    Repaint(form);
    return FErrors.size() == 2;
  }, 10000));
  Repaint(form);
  EXPECT_EQ(FErrors, (std::vector<std::string>{removed, removed}));
  EXPECT_FALSE(std::filesystem::exists(broken));
  // Mended: drawn.
  WriteTextFile(broken, Jpeg(110, 90, GameColour(2)));
  EXPECT_TRUE(RunUntil([&] {
    Repaint(form);
    return CellShows(StripShot(form), 2, GameColour(2));
  }, 10000));
  // Deleted by someone else: the open error, once; the file stays missing.
  std::filesystem::remove(broken);
  ASSERT_TRUE(RunUntil([&] {
    Repaint(form);
    return FErrors.size() == 3;
  }, 10000));
  Repaint(form);
  ASSERT_EQ(FErrors.size(), 3u);
  EXPECT_EQ(FErrors[2], "Cannot open file \"" + broken + "\". No such file or directory.");
  EXPECT_TRUE(Near(StripShot(form).At(120 * 2 + 60, 50), back, 2));

  // The next start fetches the removed picture again.
  ClosePlayer();
  FServer.Put("_flashers_/g2.jpg", Jpeg(110, 90, GameColour(2)));
  form = StartNumbered(6);
  EXPECT_TRUE(CellShows(StripWhen(form, [](const TShot& s) { return CellShows(s, 2, GameColour(2)); }), 2, GameColour(2)));
  EXPECT_EQ(FErrors.size(), 3u);
}

} // namespace
} // namespace ostrel::test
