#include "play/FlashHandler.h"

#include "play/Flash.h"

#include <filesystem>
#include <memory>
#include <wx/filesys.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>
#include <wx/webview.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace ostrel {

namespace {

// A memory stream that owns its bytes.
struct TBytes {
  std::string Data;
};
class TOwnedMemoryStream : private TBytes, public wxMemoryInputStream {
public:
  explicit TOwnedMemoryStream(std::string data)
      : TBytes{std::move(data)}, wxMemoryInputStream(Data.data(), Data.size()) {}
};

class TFlashHandler : public wxWebViewHandler {
public:
  explicit TFlashHandler(std::unique_ptr<TFlashServer> server)
      : wxWebViewHandler(wxString::FromUTF8(std::string(FlashScheme))), FServer(std::move(server)) {}

  // Runs on the GUI thread, from inside the browser's event handling.
  wxFSFile* GetFile(const wxString& uri) override {
    std::optional<TFlashResponse> response = FServer->Serve(uri.utf8_string());
    if (!response) return nullptr; // the browser reports "not found" to the page
    return new wxFSFile(new TOwnedMemoryStream(std::move(response->Body)), uri, response->MimeType, wxString(),
                        wxDateTime::Now());
  }

private:
  std::unique_ptr<TFlashServer> FServer;
};

} // namespace

void RegisterFlashHandler(wxWebView& browser, const std::string& contentBase,
                          std::function<bool(std::string_view)> isGameFile) {
  const std::filesystem::path executable(wxStandardPaths::Get().GetExecutablePath().utf8_string());
  auto server = std::make_unique<TFlashServer>(contentBase, FindRuffleFolder(executable.parent_path()), std::move(isGameFile));
  browser.RegisterHandler(wxSharedPtr<wxWebViewHandler>(new TFlashHandler(std::move(server))));
}

void FocusPage(wxWebView& browser) {
#ifdef __WXGTK__
  // wxWebView's own SetFocus focuses the scrolled window around WebKit's
  // view, and the page then gets no keys until it is clicked.
  if (auto* view = static_cast<GtkWidget*>(browser.GetNativeBackend())) {
    gtk_widget_grab_focus(view);
    return;
  }
#endif
  browser.SetFocus();
}

} // namespace ostrel
