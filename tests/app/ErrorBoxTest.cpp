// The error box and its line on standard error: the text as it stands, the
// caption, and the address of the request that failed.
#include "tests/app/GuiTest.h"

#include "app/ErrorBox.h"
#include "app/Main.h"
#include "play/wx/BrowserHost.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SpecialFiles.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

// Standard error goes to a file while the object lives.
class TStderrCapture {
public:
  // The program's own lines so far (GTK and WebKit may write theirs too).
  std::vector<std::string> ProgramLines() const {
    std::istringstream in(ReadTextFile(FFile));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("OstrelGamePlayer: ")) lines.push_back(line);
    return lines;
  }
  // Without the line of a load that WebKit dropped on a busy machine and the
  // program asked for again: that is no failure, and comes when it will.
  std::vector<std::string> FailureLines() const {
    std::vector<std::string> lines = ProgramLines();
    std::erase_if(lines, [](const std::string& line) {
      return line.ends_with(": The browser lost the page while loading it; loading it again");
    });
    return lines;
  }

private:
  TTempDir FDir;
  std::string FFile = FDir / "stderr";
  TStderrToFile FRedirect{FFile};
};

using Lines = std::vector<std::string>;

class ErrorBoxTest : public GuiTest {};

TEST_F(ErrorBoxTest, AFailedRequestIsLoggedAndItsAddressIsTheBoxsSecondLine) {
  TNginx server;
  server.Put("_flashers_/info.txt", "Snake - snake.html5 640 480\r\n");
  TStderrCapture log;
  StartPlayer(server.HostAndPort());
  const std::string address = server.Address("/_flashers_/snake.jpg");
  EXPECT_EQ(log.ProgramLines(), Lines{"OstrelGamePlayer: GET " + address + ": HTTP/1.1 404 Not Found"});
  ASSERT_EQ(FErrors, Lines{"HTTP/1.1 404 Not Found."});
  ASSERT_EQ(FAddresses, Lines{address});

  // The box as the player sees it.
  TErrorBox box(FErrors[0], FCaptions[0], FAddresses[0]);
  EXPECT_EQ(box.GetTitle(), "OstrelGamePlayer");
  EXPECT_EQ(box.Text->GetLabelText(), "HTTP/1.1 404 Not Found.");
  ASSERT_NE(box.AddressText, nullptr);
  EXPECT_EQ(box.AddressText->GetLabelText(), address);
  EXPECT_GT(box.AddressText->GetPosition().y, box.Text->GetRect().GetBottom());
  ASSERT_NE(box.Icon, nullptr); // the theme's or wx's own error picture
  EXPECT_TRUE(box.Icon->GetBitmap().IsOk());
}

TEST_F(ErrorBoxTest, OneLinePerErrorAndNoneWhenAllGoesWell) {
  {
    TNginx server;
    server.Put("_flashers_/info.txt", "Snake - snake.html5 640 480\r\n");
    server.Put("_flashers_/snake.jpg", "jpeg");
    server.Put("_flashers_/ad.html", "");
    TStderrCapture log;
    StartPlayer(server.HostAndPort());
    EXPECT_EQ(log.ProgramLines(), Lines{});
    EXPECT_EQ(FErrors, Lines{});
    ClosePlayer();
  }

  // A text of two lines is one line in the log.
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  TStderrCapture log;
  StartPlayer(closed);
  EXPECT_EQ(log.ProgramLines(),
            Lines{"OstrelGamePlayer: GET http://" + closed + "/_flashers_/info.txt: Socket Error # 111 Connection refused."});
}

TEST_F(ErrorBoxTest, AnErrorWithoutAnAddressHasNoSecondLine) {
  TStderrCapture log;
  ShowErrorBox("Cannot create file \"/x/R&B.jpg\". Permission denied");
  EXPECT_EQ(log.ProgramLines(), Lines{"OstrelGamePlayer: Cannot create file \"/x/R&B.jpg\". Permission denied"});
  ASSERT_EQ(FAddresses, Lines{""});
  TErrorBox box(FErrors[0], FCaptions[0], FAddresses[0]);
  EXPECT_EQ(box.Text->GetLabelText(), "Cannot create file \"/x/R&B.jpg\". Permission denied.");
  EXPECT_EQ(box.AddressText, nullptr);
}

TEST_F(ErrorBoxTest, APageTheBrowserCannotLoadIsLoggedWithoutABox) {
  TNginx server;
  server.Put("_flashers_/info.txt", "");
  server.Put("_flashers_/ad.html", "");
  TMainForm* form = StartPlayer(server.HostAndPort());
  TStderrCapture log;
  const std::string page = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/game.html";
  LoadPage(*form->WebBrowser, page);
  ASSERT_TRUE(RunUntil([&] { return !log.FailureLines().empty(); }, WebTimeoutMs));
  const Lines lines = log.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("OstrelGamePlayer: GET " + page + ": ")) << lines[0];
  EXPECT_EQ(FErrors, Lines{});
}

TEST_F(ErrorBoxTest, ALoadThatAnotherLoadReplacesIsNoFailure) {
  TNginx server;
  server.Put("_flashers_/info.txt", "");
  server.Put("_flashers_/ad.html", "");
  server.Put("_flashers_/game.html", "<html><body>game</body></html>");
  TScriptedServer slow({{"", false, {}, true}}); // never answers
  TMainForm* form = StartPlayer(server.HostAndPort());
  TStderrCapture log;
  // The advertisement still loading when the game starts.
  LoadPage(*form->WebBrowser, slow.Address("/ad.html"));
  ASSERT_TRUE(RunUntil([&] { return slow.Requests().size() == 1; }, WebTimeoutMs));
  const std::string game = server.Address("/_flashers_/game.html");
  LoadPage(*form->WebBrowser, game);
  ASSERT_TRUE(RunUntil([&] { return !form->WebBrowser->IsBusy() && form->WebBrowser->GetCurrentURL() == game; }, WebTimeoutMs));
  // A real failure after it: its line is the only one.
  const std::string page = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/game.html";
  LoadPage(*form->WebBrowser, page);
  ASSERT_TRUE(RunUntil([&] { return !log.FailureLines().empty(); }, WebTimeoutMs));
  const Lines lines = log.FailureLines();
  ASSERT_EQ(lines.size(), 1u) << lines[0];
  EXPECT_TRUE(lines[0].starts_with("OstrelGamePlayer: GET " + page + ": ")) << lines[0];
}

} // namespace
} // namespace ostrel::test
