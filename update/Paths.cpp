#include "update/Paths.h"

#include "base/Path.h"
#include "catalog/Entry.h"

namespace ostrel {

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  // A "." in a folder's name is no extension of the file's.
  const std::string_view name = path.substr(FileNameStart(path));
  const std::string_view current = FileExtension(name);
  return std::string(path.substr(0, path.size() - current.size())) + std::string(extension);
}

TUpdatePaths UpdatePathsFor(const std::string& executable) {
  return {executable, ReplaceExtension(executable, ".old"), ReplaceExtension(executable, ".new")};
}

} // namespace ostrel
