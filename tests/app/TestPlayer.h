#pragma once

// What the test players share: the program's own entry against a content
// host given on the command line, with error boxes on standard error. Each
// player adds what it reports or does once the window is up.
#include "app/Application.h"
#include "app/ErrorBox.h"
#include "app/Program.h"

#include <cstdio>

namespace ostrel {

class TTestPlayerApp : public TApplication {
protected:
  // The window set for the host of argv[1]; false, with the usage on
  // standard error, when there is none.
  bool StartWindowSet(const char* name) {
    if (argc < 2) {
      std::fprintf(stderr, "usage: %s HOST:PORT\n", name);
      return false;
    }
    InitApplication();
    ErrorBoxFunction() = [](const wxString& text, const wxString&, const wxString&) {
      std::fprintf(stderr, "error box: %s\n", text.utf8_str().data());
      std::fflush(stderr);
    };
    CreateWindowSet({argv[1].ToStdString(), argv[1].ToStdString(), {}});
    return true;
  }
};

} // namespace ostrel
