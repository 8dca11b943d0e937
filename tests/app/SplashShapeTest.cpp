// The splash window's shape as the X server has it: exactly the picture's
// opaque pixels, so that its transparent corners show what is behind them.
#include "tests/app/GuiTest.h"

#include "app/Splash.h"
#include "resources/Resources.h"
#include "tests/support/Nginx.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <vector>
#include <wx/image.h>
#include <wx/mstream.h>

namespace ostrel::test {
namespace {

// Compares the splash window's bounding shape, read back from the X server, with the alpha channel
// of the embedded picture. The rectangles the server returns are painted into a mask of the
// picture's size, and each pixel of the mask must agree with the picture's opacity.
class SplashShapeTest : public GuiTest {};

TEST_F(SplashShapeTest, IsTheOpaquePartOfThePicture) {
  TNginx server; // no catalog: start-up stops at once, the splash is made all the same
  StartPlayer(server.HostAndPort());
  ASSERT_NE(SplashForm, nullptr);
  ASSERT_TRUE(SplashForm->Painted());

  wxMemoryInputStream in(resources::SplashPng.Data, resources::SplashPng.Size);
  const wxImage picture(in, wxBITMAP_TYPE_PNG);
  // GetAlpha may be called only on an image that has an alpha channel.
  ASSERT_TRUE(picture.HasAlpha());
  const int width = picture.GetWidth(), height = picture.GetHeight();

  GdkWindow* window = gtk_widget_get_window(SplashForm->GetHandle());
  ASSERT_NE(window, nullptr);
  int count = 0, ordering = 0;
  // For a window without a shape the server answers with one rectangle covering all of it, which
  // would then show up as wrong at every transparent pixel.
  XRectangle* rectangles = XShapeGetRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding,
                                               &count, &ordering);
  // One flag per pixel, row by row. The loops clip each rectangle to the picture, so one with x =
  // -2 and width 5 marks columns 0 to 2 and never indexes outside the mask.
  std::vector<bool> inside(static_cast<size_t>(width) * height);
  for (int i = 0; i < count; ++i)
    for (int y = std::max(0, int(rectangles[i].y)); y < std::min(height, rectangles[i].y + int(rectangles[i].height)); ++y)
      for (int x = std::max(0, int(rectangles[i].x)); x < std::min(width, rectangles[i].x + int(rectangles[i].width)); ++x)
        inside[static_cast<size_t>(y) * width + x] = true;
  if (rectangles) XFree(rectangles);

  int transparent = 0, wrong = 0;
  wxPoint first;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool opaque = picture.GetAlpha(x, y) >= wxIMAGE_ALPHA_THRESHOLD;
      if (!opaque) ++transparent;
      // The counter is reached only on a mismatch, so `first` keeps the earliest wrong pixel for
      // the message.
      if (opaque != inside[static_cast<size_t>(y) * width + x] && wrong++ == 0) first = wxPoint(x, y);
    }
  EXPECT_GT(transparent, 0) << "a picture without transparent pixels tells nothing of the shape";
  EXPECT_EQ(wrong, 0) << "first at " << first.x << "," << first.y << " (alpha " << int(picture.GetAlpha(first.x, first.y))
                      << "), of " << count << " rectangles";
}

} // namespace
} // namespace ostrel::test
