#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// `path` with the extension of its file name replaced by `extension`, or
// `extension` appended when the name has none. The extension rule is the
// catalog's, applied to the name after the last separator (see base/Path.h).
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// The three files of an update, all in the executable's folder.
struct TUpdatePaths {
  std::string Executable; // the running program
  std::string Previous;   // ".old": a second name of the replaced program until the next start
  std::string Next;       // ".new": the download, until it takes the executable's name
};

TUpdatePaths UpdatePathsFor(const std::string& executable);

} // namespace ostrel
