#include "play/wx/FlashHandler.h"

#include "play/Flash.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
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

  // Runs on the GUI thread, from inside the browser's event handling; the
  // reply may come later from a download's thread.
  std::shared_ptr<TSwfFetch> Serve(const std::string& address, TFlashServer::TReply reply) {
    return FServer->Serve(address, std::move(reply));
  }

  // wx's own handler interface has no later answer: where the scheme goes
  // through it, the download is waited for.
  wxFSFile* GetFile(const wxString& uri) override {
    auto answer = std::make_shared<std::promise<std::optional<TFlashResponse>>>();
    std::future<std::optional<TFlashResponse>> arrived = answer->get_future();
    Serve(uri.utf8_string(), [answer](std::optional<TFlashResponse> response) { answer->set_value(std::move(response)); });
    std::optional<TFlashResponse> response = arrived.get();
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

// A request still to be answered: held (referenced) until its answer
// comes, on the GUI thread, or until its page or its browser goes away.
struct TPendingRequest {
  WebKitURISchemeRequest* Request;
  WebKitWebView* View;
  std::shared_ptr<TSwfFetch> Download; // empty while Serve still runs
};

// By a number of their own, which a download's answer names: the answer
// may come after its request was given up. GUI thread only.
std::map<std::uint64_t, TPendingRequest>& PendingRequests() {
  static std::map<std::uint64_t, TPendingRequest> requests;
  return requests;
}

void FinishNotFound(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "Not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void Finish(WebKitURISchemeRequest* request, std::optional<TFlashResponse> response) {
  if (!response) return FinishNotFound(request);
  const gsize length = response->Body.size();
  auto* body = new std::string(std::move(response->Body));
  GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(length), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  // The type goes in a header too: the page's fetch() sees only headers, and
  // WebAssembly compiles while the file streams in only when it says wasm.
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(answer, response->MimeType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->MimeType.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers); // takes them
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

// An answer on its way to the GUI thread.
struct TAnswer {
  std::uint64_t Id;
  std::optional<TFlashResponse> Response;
};

gboolean Deliver(gpointer data) {
  auto* answer = static_cast<TAnswer*>(data);
  const auto at = PendingRequests().find(answer->Id);
  if (at != PendingRequests().end()) { // else given up meanwhile
    WebKitURISchemeRequest* request = at->second.Request;
    PendingRequests().erase(at);
    Finish(request, std::move(answer->Response));
    g_object_unref(request);
  }
  return G_SOURCE_REMOVE;
}

// Ends the downloads of requests that no page waits for any more; their
// answers, should one be on its way, find nothing.
void GiveUp(const std::function<bool(const TPendingRequest&)>& which) {
  std::map<std::uint64_t, TPendingRequest>& pending = PendingRequests();
  for (auto at = pending.begin(); at != pending.end();) {
    if (!which(at->second)) {
      ++at;
      continue;
    }
    if (at->second.Download) at->second.Download->Cancel();
    g_object_unref(at->second.Request);
    at = pending.erase(at);
  }
}

void SchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const wxSharedPtr<TFlashHandler> handler = CurrentHandler();
  if (!handler) return FinishNotFound(request);
  static std::uint64_t lastId = 0;
  const std::uint64_t id = ++lastId;
  PendingRequests()[id] = {static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                           webkit_uri_scheme_request_get_web_view(request), nullptr};
  // Every answer waits in the main loop's queue, whichever thread gives it:
  // WebKit is only ever called on the GUI thread.
  std::shared_ptr<TSwfFetch> download =
      handler->Serve(webkit_uri_scheme_request_get_uri(request), [id](std::optional<TFlashResponse> response) {
        g_idle_add_full(G_PRIORITY_DEFAULT, Deliver, new TAnswer{id, std::move(response)},
                        [](gpointer data) { delete static_cast<TAnswer*>(data); });
      });
  if (const auto at = PendingRequests().find(id); at != PendingRequests().end()) at->second.Download = std::move(download);
}

// A new page in the view: what the old one still waited for is not wanted.
void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) GiveUp([view](const TPendingRequest& r) { return r.View == view; });
}

void Register(wxWebView& browser, wxSharedPtr<TFlashHandler> handler) {
  static const bool registered = [] {
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), std::string(FlashScheme).c_str(),
                                           SchemeRequest, nullptr, nullptr);
    return true;
  }();
  (void)registered;
  CurrentHandler() = handler;
  auto* view = static_cast<WebKitWebView*>(browser.GetNativeBackend());
  g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), nullptr);
  // The handler reads its window's catalog: it goes with the browser, and
  // so do its downloads, which must not keep a closing program waiting.
  browser.Bind(wxEVT_DESTROY, [handler, view](wxWindowDestroyEvent& event) {
    GiveUp([view](const TPendingRequest& r) { return r.View == view; });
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
