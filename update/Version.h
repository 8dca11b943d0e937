#pragma once

#include "base/Errors.h"
#include "base/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The local version file, relative to the working directory.
inline constexpr const char* LocalVersionFile = "version.txt";

// A line asked for that the list doesn't have: "List index out of bounds (<index>)".
class EListIndexError : public EOstrelError {
public:
  explicit EListIndexError(size_t index) : EOstrelError("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A version file: line 1 the version text, line 2 the new executable's
// address, later lines kept. Remembers the encoding it was decoded in.
struct TVersionFile {
  std::vector<std::string> Lines;
  TEncoding Encoding = TEncoding::Ansi;

  // Line `index` (0 is line 1); raises EListIndexError past the end.
  const std::string& Line(size_t index) const;
};

// The charset of a version file without a byte-order mark: the same as every
// other server text's.
TVersionFile ReadVersionFile(std::string_view bytes, const std::string& ansiCharset = ContentCharset());

// Written back line by line, each followed by CR LF, in the encoding it was
// read in (with its byte-order mark, if it had one).
void WriteVersionFile(const std::string& path, const TVersionFile& file,
                      const std::string& ansiCharset = ContentCharset());

// Whether line 1 of the local version file equals `text` exactly: case,
// spaces and every other character count. Raises when the file can't be
// read or has no line.
bool IsCurrentVersion(const std::string& text);

} // namespace ostrel
