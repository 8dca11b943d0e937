/*
 * Turns the bytes of a version file into lines and back, carrying the encoding along in the struct
 * so a rewrite keeps it.
 */
#include "catalog/Version.h"

#include "catalog/Files.h"

namespace ostrel {

TVersionFile ReadVersionFile(std::string_view bytes, const std::string& ansiCharset) {
  TVersionFile file;
  file.Lines = ReadLines(bytes, &file.Encoding, ansiCharset);
  return file;
}

void WriteVersionFile(const std::string& path, const TVersionFile& file, const std::string& ansiCharset) {
  WriteFileAtomically(path, EncodeLines(file.Lines, file.Encoding, ansiCharset));
}

} // namespace ostrel
