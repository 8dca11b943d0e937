#include "update/Paths.h"

#include "catalog/Entry.h"


namespace ostrel {

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  // A "." in a folder's name is no extension of the file's.
  const size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  const std::string_view name = path.substr(nameStart);
  const std::string_view current = FileExtension(name);
  return std::string(path.substr(0, path.size() - current.size())) + std::string(extension);
}

TUpdatePaths UpdatePathsFor(const std::string& executable) {
  return {executable, ReplaceExtension(executable, ".old"), ReplaceExtension(executable, ".new")};
}

} // namespace ostrel
