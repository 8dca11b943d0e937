// The main window's control tree at the form's own size and after a resize.
#include "tests/app/GuiTest.h"

#include "app/Controls.h"
#include "app/Main.h"
#include "browse/wx/GameList.h"
#include "tests/support/Nginx.h"

#include <wx/headerctrl.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

// Starts the player with an empty catalog and compares the rectangles of the main window's
// controls at two client sizes. The first pass checks exact positions, parents, the title and the
// header column. The second enlarges the same window and checks which controls stretch and which
// keep their size.
class LayoutTest : public GuiTest {};

TEST_F(LayoutTest, ControlsKeepTheirPlacesAndMargins) {
  TNginx server;
  server.Put("_flashers_/info.txt", "");
  server.Put("_flashers_/ad.html", "");
  TMainForm* form = StartPlayer(server.HostAndPort());
  // A start without a stored placement opens maximized, so the window is restored before it is
  // given a size.
  form->Maximize(false);

  // The new size arrives through the event loop, hence the wait of up to 3 seconds. Its result is
  // dropped, because the checks after each call report a size that never came.
  const auto at = [&](wxSize client) {
    form->SetClientSize(client);
    RunUntil([&] { return form->GetClientSize() == client; }, 3000);
    form->Layout();
  };
  at(wxSize(624, 442));
  ASSERT_EQ(form->GetClientSize(), wxSize(624, 442));
  const std::pair<wxWindow*, wxRect> tree[] = {
      {form->ScrollBox, wxRect(0, 292, 624, 150)},   {form->Panel, wxRect(8, 8, 608, 280)},
      {form->LeftPanel, wxRect(1, 1, 152, 278)},     {form->HeaderControl, wxRect(1, 1, 150, 17)},
      {form->ListBox, wxRect(1, 18, 150, 259)},      {form->Splitter, wxRect(153, 1, 3, 278)},
      {form->RightPanel, wxRect(156, 1, 451, 278)},  {form->WebBrowser, wxRect(1, 1, 449, 276)},
      {form->PaintBox, wxRect(3, 0, 620, 125)},
  };
  for (const auto& [control, rect] : tree) EXPECT_EQ(control->GetRect(), rect) << control->GetClassInfo()->GetClassName();
  EXPECT_EQ(form->ListBox->GetParent(), form->LeftPanel);
  EXPECT_EQ(form->WebBrowser->GetParent(), form->RightPanel);
  EXPECT_EQ(form->PaintBox->GetParent(), form->ScrollBox);
  EXPECT_EQ(form->GetTitle(), "Ostrel Game Player");
  EXPECT_EQ(form->HeaderControl->GetColumnCount(), 1u);

  // 8 pixels to the left, top and right edges and 154 to the bottom; the list keeps its width.
  at(wxSize(1000, 700));
  EXPECT_EQ(form->Panel->GetRect(), wxRect(8, 8, 984, 700 - 8 - 154));
  EXPECT_EQ(form->ScrollBox->GetRect(), wxRect(0, 550, 1000, 150));
  EXPECT_EQ(form->LeftPanel->GetSize().x, 152);
  // Width: 984 less 2 for the panel's edges, 152 and 3 for the left panel and splitter, and 2 for
  // the right panel's edges gives 825. Height: 538 less 4 gives 534.
  EXPECT_EQ(form->WebBrowser->GetSize(), wxSize(984 - 2 - 152 - 3 - 2, 700 - 162 - 4));
}

} // namespace
} // namespace ostrel::test
