/*
 * Converts version files between bytes and lines, carrying the detected encoding along for the
 * write.
 */
#include "update/Version.h"

#include "base/Files.h"

namespace ostrel {

const std::string& TVersionFile::Line(size_t index) const {
  // With no lines, even index 0 raises.
  if (index >= Lines.size()) throw EListIndexError(index);
  return Lines[index];
}

TVersionFile ReadVersionFile(std::string_view bytes, const std::string& ansiCharset) {
  TVersionFile file;
  file.Lines = ReadLines(bytes, &file.Encoding, ansiCharset);
  return file;
}

void WriteVersionFile(const std::string& path, const TVersionFile& file, const std::string& ansiCharset) {
  // The text is encoded in full before the file is touched.
  WriteFileAtomically(path, EncodeLines(file.Lines, file.Encoding, ansiCharset));
}

bool IsCurrentVersion(const std::string& text) {
  // The temporary outlives the comparison, so Line's reference stays valid.
  return ReadVersionFile(ReadFile(LocalVersionFile)).Line(0) == text;
}

} // namespace ostrel
