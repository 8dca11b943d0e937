/*
 * Writes a timed trace to standard error of what WebKit's views, their resources and the helper
 * processes do. Emission hooks on the view class bring signals to LogSignal, which on a view's
 * first signal also has its property changes watched; those are repacked as signals and go through
 * the same function. A timer compares the process's children with those it last saw, and wx's own
 * events come in through LogWebViewEvent. The two entry points do nothing unless the environment
 * variable is set, and the timer needs a running GLib main loop.
 */
#include "tests/app/WebKitLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <webkit2/webkit2.h>
#include <wx/webview.h>

namespace ostrel::test {

namespace {

// The start is fixed by the first call, so the first line logged reads about 0. The steady clock
// keeps later times in order even if the system's time is changed.
double Seconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Read once and kept: a later change to the environment has no effect. A variable set to an empty
// text still counts as on.
bool WebKitLogOn() {
  static const bool on = std::getenv("OSTREL_TEST_WEBKIT_LOG") != nullptr;
  return on;
}

void WebKitLog(const std::string& line) { std::fprintf(stderr, "[webkit %9.3f] %s\n", Seconds(), line.c_str()); }

// The pointer tells apart views that show the same page. The address is null until a view has
// loaded something, and a null must not reach std::string.
std::string ViewName(gpointer view) {
  char name[32];
  std::snprintf(name, sizeof name, "%p", view);
  const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  return std::string(name) + " at " + (uri ? uri : "(none)");
}

// Declared ahead because the functions form a circle: LogSignal calls WatchProperties, which
// connects LogProperty, which calls LogSignal.
gboolean LogSignal(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer);

// Builds the arguments an emission hook would get for "notify", the object first and the property
// second, so that LogSignal needs no second way in. Each value holds a reference, which the unset
// calls at the end release.
void LogProperty(GObject* object, GParamSpec* property, gpointer) {
  GValue values[2] = {G_VALUE_INIT, G_VALUE_INIT};
  g_value_init(&values[0], G_TYPE_OBJECT);
  g_value_set_object(&values[0], object);
  g_value_init(&values[1], G_TYPE_PARAM);
  g_value_set_param(&values[1], property);
  GSignalInvocationHint hint{g_signal_lookup("notify", G_TYPE_OBJECT), 0, G_SIGNAL_RUN_FIRST};
  LogSignal(&hint, 2, values, nullptr);
  g_value_unset(&values[0]);
  g_value_unset(&values[1]);
}

// Property changes have no emission hooks: each view is watched from its first signal on.
void WatchProperties(gpointer view) {
  // The mark makes this happen once per view; without it every signal would connect the handlers
  // again and each change would be logged many times. It is stored in the view and goes with it,
  // so a new view at the same address is watched afresh.
  if (g_object_get_data(G_OBJECT(view), "ostrel-test-log")) return;
  g_object_set_data(G_OBJECT(view), "ostrel-test-log", view);
  // The page's own console (a script's error, say) goes to the web process's stdout.
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  for (const char* name : {"notify::is-loading", "notify::is-web-process-responsive", "notify::uri"})
    g_signal_connect(view, name, G_CALLBACK(LogProperty), nullptr);
}

// values[0] is the view and the signal's own arguments follow, so each branch checks count before
// it reads them.
gboolean LogSignal(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer) {
  gpointer view = g_value_get_object(&values[0]);
  WatchProperties(view);
  const std::string signal = g_signal_name(hint->signal_id);
  std::string what = signal;
  if (signal == "load-changed" && count > 1) {
    // Indexed by WebKitLoadEvent, whose values run from 0 to 3: event 2 is logged as "load-changed
    // committed", and a value outside the range as "?".
    static const char* const events[] = {"started", "redirected", "committed", "finished"};
    const int event = g_value_get_enum(&values[1]);
    what += std::string(" ") + (event >= 0 && event < 4 ? events[event] : "?");
  } else if (signal == "load-failed" && count > 3) {
    const auto* error = static_cast<const GError*>(g_value_get_boxed(&values[3]));
    what += std::string(" ") + (g_value_get_string(&values[2]) ? g_value_get_string(&values[2]) : "") + ": " +
            (error ? error->message : "");
  } else if (signal == "web-process-terminated" && count > 1) {
    const int reason = g_value_get_enum(&values[1]);
    what += reason == WEBKIT_WEB_PROCESS_CRASHED             ? " crashed"
            : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " exceeded its memory limit"
                                                                 : " terminated by the program";
  } else if (signal == "decide-policy" && count > 2) {
    auto* decision = static_cast<WebKitPolicyDecision*>(g_value_get_object(&values[1]));
    const int type = g_value_get_enum(&values[2]);
    // The type decides the decision's class. A response has its own; a navigation and a new window
    // share the navigation one, so the cast must follow this test.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      what += std::string(" response ") + webkit_uri_request_get_uri(request);
    } else {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      what += std::string(type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? " navigation " : " new window ") +
              webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    }
  } else if (signal == "resource-load-started" && count > 2) {
    auto* request = static_cast<WebKitURIRequest*>(g_value_get_object(&values[2]));
    what += std::string(" ") + webkit_uri_request_get_uri(request);
    auto* resource = static_cast<WebKitWebResource*>(g_value_get_object(&values[1]));
    // The end of a load is signalled by the resource, not the view, so each resource gets its own
    // handlers. The unary plus turns the lambda into the plain function pointer that G_CALLBACK
    // can cast.
    g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* r, gpointer) {
      WebKitLog(std::string("resource finished ") + webkit_web_resource_get_uri(r));
    }), nullptr);
    // WebKit emits "finished" after "failed" too, so a failed resource leaves both lines.
    g_signal_connect(resource, "failed", G_CALLBACK(+[](WebKitWebResource* r, GError* error, gpointer) {
      WebKitLog(std::string("resource failed ") + webkit_web_resource_get_uri(r) + ": " + error->message);
    }), nullptr);
  } else if (signal == "notify" && count > 1) {
    const auto* property = static_cast<const GParamSpec*>(g_value_get_param(&values[1]));
    const std::string name = property->name;
    // The notification carries only the property, so its value is asked of the view.
    if (name == "is-loading") what += " is-loading " + std::to_string(webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)));
    else if (name == "is-web-process-responsive")
      what += " responsive " + std::to_string(webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)));
    else if (name == "uri") what += " uri";
    else return TRUE;
  }
  WebKitLog(what + " (" + ViewName(view) + ")");
  return TRUE; // the hook stays
}

// WebKit's helper processes as they come and go: a web process that ends
// without a signal of the view shows here.
std::string ProcessName(const std::string& pid) {
  // If the process has already ended, the file can't be opened and the name stays empty.
  std::ifstream in("/proc/" + pid + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

gboolean WatchProcesses(gpointer) {
  static std::map<std::string, std::string> known;
  std::map<std::string, std::string> now;
  std::error_code error;
  // The kernel lists children under the thread that started them, so every thread's list is read,
  // not just the main one's.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) now[pid] = ProcessName(pid);
  }
  for (const auto& [pid, name] : now)
    if (!known.count(pid)) WebKitLog("process " + pid + " " + name + " started");
  // The name comes from the earlier pass, as /proc no longer has the process.
  for (const auto& [pid, name] : known)
    if (!now.count(pid)) WebKitLog("process " + pid + " " + name + " gone");
  // Replaced only after both comparisons, which need the old set.
  known = std::move(now);
  return G_SOURCE_CONTINUE;
}

} // namespace

void StartWebKitLog() {
  if (!WebKitLogOn()) return;
  g_timeout_add(10, WatchProcesses, nullptr);
  // Looking up a signal by name needs the class to be initialised, and no view may exist yet.
  // Taking a reference does that.
  auto* type = static_cast<GTypeClass*>(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  // A hook belongs to the signal, not to one object, so views created later are covered as well.
  for (const char* name : {"load-changed", "load-failed", "web-process-terminated", "decide-policy", "resource-load-started"})
    g_signal_add_emission_hook(g_signal_lookup(name, WEBKIT_TYPE_WEB_VIEW), 0, LogSignal, nullptr, nullptr);
  (void)type; // kept: the hooks need the class
  WebKitLog("the window tests begin");
}

void LogWebViewEvent(const wxEvent& event) {
  if (!WebKitLogOn()) return;
  // wx assigns event types at run time, so they can't be the cases of a switch.
  const wxEventType type = event.GetEventType();
  const char* name = type == wxEVT_WEBVIEW_NAVIGATING  ? "NAVIGATING"
                     : type == wxEVT_WEBVIEW_NAVIGATED ? "NAVIGATED"
                     : type == wxEVT_WEBVIEW_LOADED    ? "LOADED"
                     : type == wxEVT_WEBVIEW_ERROR     ? "ERROR"
                     : type == wxEVT_WEBVIEW_NEWWINDOW ? "NEWWINDOW"
                                                       : nullptr;
  // Must come before the cast, which is valid only for the web view events named above.
  if (!name) return;
  const auto& web = static_cast<const wxWebViewEvent&>(event);
  WebKitLog(std::string("wxEVT_WEBVIEW_") + name + " " + web.GetURL().utf8_string());
}


} // namespace ostrel::test
