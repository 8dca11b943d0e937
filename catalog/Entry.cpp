/*
 * Turns the text of a catalog entry into the names and addresses derived from it: tokens, numbers,
 * the thumbnail's name, its cache file and the game's page. The functions share no state and
 * depend only on their arguments and the file system's name limit. A cache path is built in steps,
 * from the whole entry value to a thumbnail name, then to a file name cut to fit, then to the
 * folder plus that name.
 */
#include "catalog/Entry.h"

#include "base/Errors.h"
#include "base/Path.h"

#include <charconv>
#include <cstdio>
#include <cstdint>

namespace ostrel {

std::vector<std::string> EntryTokens(std::string_view value) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // Two spaces in a row give an empty token between them: "a  b" becomes "a", "" and "b".
  for (size_t space; (space = value.find(' ', start)) != std::string_view::npos; start = space + 1)
    tokens.emplace_back(value.substr(start, space - start));
  if (start < value.size()) tokens.emplace_back(value.substr(start));
  return tokens;
}

int StrToInt(std::string_view token) {
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  long long magnitude = 0;
  // from_chars takes a minus sign of its own, so without this test for a digit "+-5" would pass as
  // a number.
  if (digits.empty() || digits[0] < '0' || digits[0] > '9')
    throw EConvertError("''" + std::string(token) + "'' is not a valid integer value");
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The sign is applied in 64 bits, so "-2147483648" is accepted while "2147483648" fails the
  // range test.
  const long long value = negative ? -magnitude : magnitude;
  if (ec != std::errc() || end != digits.data() + digits.size() || value < INT32_MIN ||
      value > INT32_MAX)
    throw EConvertError("''" + std::string(token) + "'' is not a valid integer value");
  return static_cast<int>(value);
}

std::string_view FileExtension(std::string_view fileName) {
  const size_t pos = fileName.find_last_of(".\\:");
  if (pos == std::string_view::npos || fileName[pos] != '.') return {};
  return fileName.substr(pos);
}

bool IsHtml5Entry(std::string_view gameFile) { return FileExtension(gameFile) == ".html5"; }

std::string ThumbnailName(std::string_view entryValue) {
  // The value is not cut at spaces first: "a.swf 1.5" gives "a.swf 1.jpg".
  const size_t pos = entryValue.find_last_of(".\\:");
  if (pos != std::string_view::npos && entryValue[pos] == '.') return std::string(entryValue.substr(0, pos)) + ".jpg";
  return std::string(entryValue) + ".jpg";
}

namespace {

// FNV-1a, 64 bits: the same on every machine and build, unlike std::hash.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
  // change the hash between platforms.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

} // namespace

std::string CacheFileName(std::string_view thumbnailName) {
  const size_t pos = thumbnailName.find_last_of("\\/:");
  const std::string_view name = pos == std::string_view::npos ? thumbnailName : thumbnailName.substr(pos + 1);
  const size_t max = MaxFileNameLength();
  if (FileNameLength(name) <= max) return std::string(name);

  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(name)));
  // The tail is 21 ASCII characters, so with a limit of 255 the name keeps at most 234.
  const std::string tail = std::string("-") + hash + ".jpg";
  // Whole characters only, as many as fit before the tail.
  size_t keep = 0;
  // keep moves up to next only after a pass that did not break, so it stays at the end of the last
  // character that fitted.
  for (size_t next = 0; next < name.size(); keep = next) {
    ++next;
    while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) ++next;
    if (FileNameLength(name.substr(0, next)) + tail.size() > max) break;
  }
  return std::string(name.substr(0, keep)) + tail;
}

std::string CachePath(const std::string& tempPath, std::string_view entryValue) {
  // No separator is added, so tempPath must already end in one.
  return tempPath + CacheFileName(ThumbnailName(entryValue));
}

std::string GameAddress(const std::string& contentBase, std::string_view name, std::string_view gameFile) {
  if (IsHtml5Entry(gameFile)) return contentBase + std::string(name) + "/index.html";
  return contentBase + std::string(gameFile);
}

} // namespace ostrel
