/*
 * Reads a whole regular file into memory along with the status its opening reports, turning a
 * failed open or read into an EFileError that names the path.
 */
#include "browse/CacheFile.h"

#include "base/Errors.h"

namespace ostrel {

TFileContent ReadCacheFile(const std::string& path) {
  std::error_code error;
  TFileContent content;
  TFile file = TFile::OpenRegular(path, content.Status, error);
  if (error) throw EFileError(TFileAction::Open, path, error);
  content.Bytes.reserve(static_cast<size_t>(content.Status.Size));
  if ((error = file.ReadToEnd(content.Bytes))) throw EFileError(TFileAction::Read, path, error);
  return content;
}

} // namespace ostrel
