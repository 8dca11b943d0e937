#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The entry value cut at every space; one trailing space adds no token.
std::vector<std::string> EntryTokens(std::string_view value);

// A signed decimal integer; anything else raises
// "''<token>'' is not a valid integer value".
int StrToInt(std::string_view token);

// Text from the last "." on, provided no "\" or ":" follows it; else empty.
std::string_view FileExtension(std::string_view fileName);

// A game file whose extension is exactly ".html5".
bool IsHtml5Entry(std::string_view gameFile);

// From the whole entry value: its last ".", "\" or ":"; a "." and what
// follows become ".jpg", otherwise ".jpg" is appended.
std::string ThumbnailName(std::string_view entryValue);

// A thumbnail's file in the cache: the text after the last "\", "/" or ":".
// A name longer than the file system takes (base/Path.h: 255 bytes on
// Linux, 255 UTF-16 units on Windows) becomes its first characters,
// "-", 16 hexadecimal digits of a hash of the whole name and ".jpg", so it
// still fits, and entries that share the long name still share the file.
std::string CacheFileName(std::string_view thumbnailName);

// Where an entry's thumbnail lies in the cache: the cache folder and the
// cache file name of the entry value's thumbnail name.
std::string CachePath(const std::string& tempPath, std::string_view entryValue);

// Page of a game: base + name + "/index.html" for an HTML5 entry, else base +
// the game file. Both are inserted as they stand.
std::string GameAddress(const std::string& contentBase, std::string_view name, std::string_view gameFile);

} // namespace ostrel
