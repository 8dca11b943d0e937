// The whole start-up and a game start with content and partner servers that
// speak HTTPS only, with a test CA.
#include "tests/app/GuiTest.h"

#include "app/Main.h"
#include "app/Program.h"
#include "browse/wx/GameList.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestCertificates.h"

#include <filesystem>
#include <set>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace ostrel::test {
namespace {

bool Asked(const TNginx& server, const std::string& request, const char* agent) {
  for (const TAccess& a : server.LogNow())
    if (a.Request == request && a.UserAgent.find(agent) != std::string::npos) return true;
  return false;
}

class HttpsStartupTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    FCertificates.Trust(); // our client
    // The browser's own TLS (GnuTLS) reads the system's store alone: the test
    // makes it take the server's certificate, which WebKit's tests do too.
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(FCertificates.Certificate("good").c_str(), &error);
    ASSERT_NE(certificate, nullptr) << error->message;
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificate, "127.0.0.1");
    g_object_unref(certificate);
  }

  TTestCertificates FCertificates;
  TNginx FContent{"", FCertificates.ForNginx("good")};
  TNginx FPartner{"", FCertificates.ForNginx("good")};
};

TEST_F(HttpsStartupTest, CatalogThumbnailsVersionAdvertisementAndAGameStart) {
  FContent.Put("_flashers_/info.txt", "Snake - snake.html5 640 480\r\nPong - games/pong.html 640 480\r\n");
  FContent.Put("_flashers_/snake.jpg", Jpeg(110, 90, *wxBLUE));
  FContent.Put("_flashers_/games/pong.jpg", Jpeg(110, 90, *wxRED));
  FContent.Put("_flashers_/ad.html", "<html><body>advertisement</body></html>");
  FContent.Put("_flashers_/games/pong.html", "<html><body>pong</body></html>");
  FPartner.Put("installed_flash.php", "ok");

  CreateWindowSet({"https://" + FContent.HostAndPort(), "https://" + FPartner.HostAndPort(), {}});
  ShowMainWindow();
  TMainForm* form = MainForm;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  ASSERT_EQ(form->ListBox->Count(), 2);
  EXPECT_EQ(form->ListBox->Text(1), "Pong");
  EXPECT_TRUE(std::filesystem::exists(form->FTempPath + "pong.jpg"));
  // nginx logs a request just after its answer has gone.
  EXPECT_TRUE(RunUntil([&] { return Asked(FContent, "GET /_flashers_/version.txt HTTP/1.1", "Indy"); }, 10000));
  EXPECT_TRUE(RunUntil([&] { return Asked(FContent, "GET /_flashers_/ad.html HTTP/1.1", "AppleWebKit"); }, 30000))
      << "the browser never asked for the advertisement page over TLS; it shows "
      << form->WebBrowser->GetCurrentURL();

  form->ListBox->SetSelection(1);
  form->Start();
  EXPECT_TRUE(FErrors.empty()) << FErrors.front();
  EXPECT_TRUE(RunUntil([&] { return Asked(FPartner, "GET /installed_flash.php?pr=Pong HTTP/1.1", "Indy"); }, 10000));
  EXPECT_TRUE(RunUntil([&] { return Asked(FContent, "GET /_flashers_/games/pong.html HTTP/1.1", "AppleWebKit"); }, 30000))
      << "the game page did not load; the browser shows " << form->WebBrowser->GetCurrentURL();
  EXPECT_EQ(form->WebBrowser->GetCurrentURL(), "https://" + FContent.HostAndPort() + "/_flashers_/games/pong.html");

  // One connection carried the catalog, the thumbnails and the version file.
  std::set<std::string> connections;
  for (const TAccess& a : FContent.Log())
    if (a.UserAgent.find("Indy") != std::string::npos) connections.insert(a.Connection);
  EXPECT_EQ(connections.size(), 1u);
}

// A content server whose certificate is not trusted stops the start-up with
// the cause in the error box, as any failed request does.
TEST_F(HttpsStartupTest, AnUntrustedServerIsAnErrorBox) {
  TNginx stranger("", FCertificates.ForNginx("stranger"));
  stranger.Put("_flashers_/info.txt", "Snake - snake.html5\r\n");
  CreateWindowSet({"https://" + stranger.HostAndPort(), "https://" + FPartner.HostAndPort(), {}});
  ShowMainWindow();
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "SSL certificate problem: unable to get local issuer certificate."); // the box adds the full stop
  EXPECT_EQ(FAddresses[0], "https://" + stranger.HostAndPort() + "/_flashers_/info.txt");
  EXPECT_EQ(MainForm->ListBox->Count(), 0);
  EXPECT_TRUE(stranger.LogNow().empty());
}

} // namespace
} // namespace ostrel::test
