// The game list's rows: the desktop's font, a height that holds it, and the
// program icon at the window's scale factor (this binary also runs with
// GDK_SCALE=2, see CMakeLists.txt).
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "resources/Resources.h"
#include "tests/support/Nginx.h"

#include <cstdlib>
#include <wx/dcmemory.h>
#include <wx/mstream.h>
#include <wx/settings.h>

namespace ostrel::test {
namespace {

class GameListDrawTest : public GuiTest {
protected:
  // The files are put on the server before the player starts, so that the catalog is there to load
  // and row 0 exists for the tests to measure and draw.
  TMainForm* StartWithOneGame() {
    FServer.Put("_flashers_/info.txt", "Snake - snake.html5 640 480\r\n");
    FServer.Put("_flashers_/snake.jpg", "jpeg");
    FServer.Put("_flashers_/ad.html", "");
    return StartPlayer(FServer.HostAndPort());
  }

  TNginx FServer;
};

TEST_F(GameListDrawTest, RowsUseTheSystemFontAndGrowOnlyWhereItNeedsMore) {
  TMainForm* form = StartWithOneGame();
  EXPECT_EQ(form->ListBox->GetFont(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  int height = 0;
  form->ListBoxMeasureItem(0, height);
  // The default font fits into the minimum row height of 20, which the large font below has to
  // exceed.
  EXPECT_EQ(height, 20) << "the default font, " << form->ListBox->GetCharHeight() << " pixels high";

  wxFont large = form->ListBox->GetFont();
  large.SetPointSize(24);
  form->ListBox->SetFont(large);
  form->ListBoxMeasureItem(0, height);
  EXPECT_GT(height, 20);
  // Past the minimum, a row is the character height plus 2 pixels.
  EXPECT_EQ(height, form->ListBox->GetCharHeight() + 2);
}

TEST_F(GameListDrawTest, TheRowIconIsTheBundlesPictureForTheScaleFactor) {
  TMainForm* form = StartWithOneGame();
  const double scale = form->GetContentScaleFactor();
  if (const char* gdkScale = std::getenv("GDK_SCALE")) {
    EXPECT_EQ(scale, std::atof(gdkScale));
  }
  // The icon is 16 units wide: 16 pixels at scale 1, 32 at scale 2.
  const int pixels = wxRound(16 * scale);
  ASSERT_TRUE(form->FIcon.IsOk());
  EXPECT_EQ(form->FIcon.GetScaleFactor(), scale);
  EXPECT_EQ(form->FIcon.GetWidth(), pixels);

  // Drawn at that scale, the icon's opaque pixels are the picture's own, not a blown-up smaller one.
  const resources::TResource& png = pixels == 32 ? resources::Icon32Png : resources::Icon16Png;
  wxMemoryInputStream in(png.Data, png.Size);
  const wxImage picture(in, wxBITMAP_TYPE_PNG);
  // The loops below index the picture by this size, so a scale with no picture of matching width
  // stops here.
  ASSERT_EQ(picture.GetWidth(), pixels);
  wxBitmap row;
  // At scale 2 this makes a bitmap of 300 by 40 pixels, while drawing still uses 150 by 20 units.
  row.CreateWithDIPSize(wxSize(150, 20), scale, 24);
  {
    // The inner block ends the DC's life, which releases the bitmap before it is converted to an
    // image.
    wxMemoryDC dc(row);
    form->ListBoxDrawItem(dc, 0, wxRect(0, 0, 150, 20));
  }
  const wxImage drawn = row.ConvertToImage();
  // The icon starts 2 units from the row's left and top edges, which is pixel 4 at scale 2.
  const int origin = wxRound(2 * scale);
  int compared = 0;
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      // Partly transparent pixels are blended with the row's background, so their colours can't be
      // compared directly.
      if (picture.GetAlpha(x, y) != 255) continue;
      ++compared;
      const wxColour want(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y));
      const wxColour got(drawn.GetRed(origin + x, origin + y), drawn.GetGreen(origin + x, origin + y), drawn.GetBlue(origin + x, origin + y));
      ASSERT_EQ(got, want) << "at " << x << "," << y << " of the " << pixels << "-pixel icon";
    }
  // Keeps the loop from passing with little compared: more than 128 of 256 pixels must be opaque
  // at scale 1.
  EXPECT_GT(compared, pixels * pixels / 2);
}

} // namespace
} // namespace ostrel::test
