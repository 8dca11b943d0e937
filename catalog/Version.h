#pragma once

#include "catalog/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A version file: line 1 the version text, line 2 the new executable's
// address, later lines kept. Remembers the encoding it was decoded in.
struct TVersionFile {
  std::vector<std::string> Lines;
  TEncoding Encoding = TEncoding::Ansi;
};

TVersionFile ReadVersionFile(std::string_view bytes, const std::string& ansiCharset = LocaleCharset());

// Written back line by line, each followed by CR LF, in the encoding it was
// read in (with its byte-order mark, if it had one).
void WriteVersionFile(const std::string& path, const TVersionFile& file,
                      const std::string& ansiCharset = LocaleCharset());

} // namespace ostrel
