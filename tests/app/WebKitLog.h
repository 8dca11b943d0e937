#pragma once

class wxEvent;

namespace ostrel::test {

// With OSTREL_TEST_WEBKIT_LOG set in its environment, a window test process
// writes every web view's loads to stderr as WebKit and wx report them,
// with the seconds since it began, and WebKit's helper processes as they
// come and go: what a test that waited for a load in vain shows on failure.
// (WebKit's own account of why, with WEBKIT_DEBUG=all, goes to the journal.)
void StartWebKitLog();
void LogWebViewEvent(const wxEvent& event);

} // namespace ostrel::test
