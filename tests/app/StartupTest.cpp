// Start-up of the real main window against nginx, and with no server.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Splash.h"
#include "browse/GameList.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <filesystem>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

class StartupTest : public GuiTest {
protected:
  void Publish(TNginx& server, int thumbnails) {
    server.Put("_flashers_/info.txt", "Snake - snake.html5 640 480\r\nPong - games/pong.html 640 480\r\nMines - mines.swf\r\n");
    const char* names[] = {"snake.jpg", "games/pong.jpg", "mines.jpg"};
    for (int i = 0; i < thumbnails; ++i) server.Put(std::string("_flashers_/") + names[i], "jpeg");
    server.Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
  }

  static bool BrowserAsked(const TNginx& server, const std::string& request) {
    for (const TAccess& a : server.LogNow())
      if (a.Request == request && a.UserAgent.find("AppleWebKit") != std::string::npos) return true;
    return false;
  }
};

TEST_F(StartupTest, FillsTheWindowAndTheBrowserLoadsTheAdvertisement) {
  TNginx server;
  Publish(server, 3);
  TMainForm* form = StartPlayer(server.HostAndPort());

  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_EQ(form->ListBox->Count(), 3);
  EXPECT_EQ(form->ListBox->Text(1), "Pong");
  EXPECT_EQ(form->ListBox->Selected(), 0);
  EXPECT_EQ(form->PaintBox->GetSize().x, 365);
  EXPECT_EQ(form->FInfo.Line(2), "Mines=mines.swf");
  EXPECT_EQ(form->FTempPath, FHome / ".cache/OstrelGamePlayer/");
  EXPECT_EQ(form->FItem, 2147483647);
  EXPECT_TRUE(form->FIcon.IsOk());
  EXPECT_TRUE(std::filesystem::exists(form->FTempPath + "pong.jpg"));
  ASSERT_NE(SplashForm, nullptr);
  EXPECT_TRUE(SplashForm->Painted());
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_TRUE(form->IsShown());

  EXPECT_TRUE(RunUntil([&] { return BrowserAsked(server, "GET /_flashers_/ad.html HTTP/1.1"); }, 30000))
      << "the browser never asked for the advertisement page; it shows "
      << form->WebBrowser->GetCurrentURL() << " and the server saw " << testing::PrintToString(server.Log().size())
      << " requests";
  // One connection carried the catalog and all thumbnails.
  std::set<std::string> connections;
  for (const TAccess& a : server.Log())
    if (a.UserAgent.find("Indy") != std::string::npos) connections.insert(a.Connection);
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(StartupTest, NoServerShowsOneErrorBoxAndAnEmptyWindow) {
  TMainForm* form = StartPlayer("127.0.0.1:" + std::to_string(ClosedPort()));
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Socket Error # 111\nConnection refused.");
  EXPECT_EQ(FCaptions[0], "OstrelGamePlayer");
  EXPECT_EQ(form->ListBox->Count(), 0);
  EXPECT_EQ(form->ListBox->Selected(), -1);
  EXPECT_EQ(form->PaintBox->GetSize().x, 620);
  EXPECT_FALSE(SplashForm->IsShown());
  EXPECT_TRUE(form->IsShown());
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(form->WebBrowser->GetCurrentURL().Find("ad.html"), wxNOT_FOUND);
}

TEST_F(StartupTest, AFailedThumbnailStopsBeforeSelectionAndAdvertisement) {
  TNginx server;
  Publish(server, 2);
  TMainForm* form = StartPlayer(server.HostAndPort());
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "HTTP/1.1 404 Not Found.");
  EXPECT_EQ(form->ListBox->Count(), 3);
  EXPECT_EQ(form->ListBox->Selected(), -1);
  EXPECT_EQ(form->PaintBox->GetSize().x, 365);
  EXPECT_FALSE(SplashForm->IsShown());
  RunUntil([] { return false; }, 1500);
  EXPECT_FALSE(BrowserAsked(server, "GET /_flashers_/ad.html HTTP/1.1"));
}

} // namespace
} // namespace ostrel::test
