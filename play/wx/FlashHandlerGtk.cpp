#include "play/wx/FlashHandler.h"

#include "play/Flash.h"

#include <filesystem>
#include <memory>
#include <wx/filesys.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>
#include <wx/webview.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
  std::optional<TFlashResponse> Serve(const std::string& address) { return FServer->Serve(address); }

  wxFSFile* GetFile(const wxString& uri) override {
    std::optional<TFlashResponse> response = Serve(uri.utf8_string());
    if (!response) return nullptr; // the browser reports "not found" to the page
    return new wxFSFile(new TOwnedMemoryStream(std::move(response->Body)), uri, response->MimeType, wxString(),
                        wxDateTime::Now());
  }

private:
  std::unique_ptr<TFlashServer> FServer;
};

// WebKitGTK takes a scheme only once per process, and wxWebView's own
// registration answers through the web view that registered first, which
// may be gone by the time a later window's page asks. So the scheme is
// registered here once, and requests go to the newest browser's handler.
wxSharedPtr<TFlashHandler>& CurrentHandler() {
  static wxSharedPtr<TFlashHandler> handler;
  return handler;
}

void FinishNotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "Not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void SchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const wxSharedPtr<TFlashHandler> handler = CurrentHandler();
  std::optional<TFlashResponse> response;
  if (handler) response = handler->Serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) return FinishNotFound(request);
  const gsize length = response->Body.size();
  auto* body = new std::string(std::move(response->Body));
  GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(length), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), response->MimeType.c_str());
  g_object_unref(stream);
}

void Register(wxWebView& browser, wxSharedPtr<TFlashHandler> handler) {
  static const bool registered = [] {
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), std::string(FlashScheme).c_str(),
                                           SchemeRequest, nullptr, nullptr);
    return true;
  }();
  (void)registered;
  CurrentHandler() = handler;
  // The handler reads its window's catalog: it goes with the browser.
  browser.Bind(wxEVT_DESTROY, [handler](wxWindowDestroyEvent& event) {
    if (CurrentHandler() == handler) CurrentHandler().reset();
    event.Skip();
  });
}

} // namespace

void RegisterFlashHandler(wxWebView& browser, const std::string& contentBase,
                          std::function<bool(std::string_view)> isGameFile) {
  const std::filesystem::path executable(wxStandardPaths::Get().GetExecutablePath().utf8_string());
  auto server =
      std::make_unique<TFlashServer>(contentBase, FindRuffleFolder(executable.parent_path()), std::move(isGameFile));
  Register(browser, wxSharedPtr<TFlashHandler>(new TFlashHandler(std::move(server))));
}

} // namespace ostrel
