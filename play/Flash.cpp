/*
 * Answers the browser's requests on the program's own scheme. ParseFlashRequest sorts an address
 * into page, Ruffle file, swf or nothing, and Serve acts on that: page and Ruffle files are
 * answered at once, a swf through a TSwfFetch. A swf name has to pass two checks before a download
 * starts, the ".swf" ending in the parser and FIsGameFile in Serve. FlashWrapperAddress starts the
 * chain: it names the page with the game in its query, and the page then asks for that game under
 * "swf/".
 */
#include "play/Flash.h"

#include "base/Text.h"
#include "catalog/Address.h"
#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "play/SwfFetch.h"

#include <fstream>
#include <sstream>

namespace ostrel {

namespace {

// Host part of the program's own addresses; WebKit lower-cases it anyway.
constexpr std::string_view Origin = "ostrel://flash/";

// The digit's value, 0 to 15 ("F" gives 15), or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "%XX" back to its byte; a "%" without two hex digits stays as it is.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "100%" and "%4" stay as they are. The output isn't
    // decoded again: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Ruffle's own files are plain names (ruffle.js, core.ruffle.<hash>.js,
// <hash>.wasm): nothing else of the folder, and no way out of it.
bool IsRuffleFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// An empty type means the file isn't served: ParseFlashRequest refuses "ruffle.js.map" for it,
// though the name itself passes.
std::string RuffleFileType(std::string_view name) {
  if (EndsWith(name, ".js")) return "text/javascript";
  if (EndsWith(name, ".wasm")) return "application/wasm";
  return "";
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  // The error code form doesn't throw, so a missing file, a folder or an unreadable path all end
  // as nothing.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

} // namespace

bool IsFlashGame(std::string_view gameFile) {
  constexpr std::string_view Swf = ".swf";
  // Checked first, because the subtraction below would wrap around for a shorter name.
  if (gameFile.size() < Swf.size()) return false;
  const std::string_view end = gameFile.substr(gameFile.size() - Swf.size());
  for (size_t i = 0; i < Swf.size(); ++i)
    if (Lower(end[i]) != Swf[i]) return false;
  return true;
}

std::string FlashWrapperAddress(std::string_view gameFile) {
  return std::string(Origin) + "play.html?swf=" + EncodeQueryValue(gameFile);
}

bool IsCatalogGameFile(const TCatalog& catalog, std::string_view gameFile) {
  for (int i = 0; i < catalog.Count(); ++i) {
    const std::vector<std::string> tokens = EntryTokens(catalog.Value(catalog.Name(i)));
    // The whole first token must match, letter case included, so "Game.swf" is refused when the
    // catalog has "game.swf".
    if (!tokens.empty() && tokens.front() == gameFile) return true;
  }
  return false;
}

std::filesystem::path FindRuffleFolder(const std::filesystem::path& executableFolder) {
  const std::filesystem::path candidates[] = {executableFolder / "ruffle",
                                              executableFolder / ".." / "share" / "games" / "OstrelGamePlayer" / "ruffle"};
  for (const std::filesystem::path& folder : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / "ruffle.js", error)) return folder.lexically_normal();
  }
  // With ruffle.js in neither place the first candidate is returned all the same; requests for
  // Ruffle's files then get no answer, and the page shows its message.
  return candidates[0];
}

TFlashRequest ParseFlashRequest(std::string_view address) {
  if (address.size() < Origin.size()) return {};
  for (size_t i = 0; i < Origin.size(); ++i)
    if (Lower(address[i]) != Origin[i]) return {};
  std::string_view path = address.substr(Origin.size());
  // Cut before decoding, so a "?" or "#" sent as "%3F" or "%23" stays part of the game's name.
  // Without either mark the whole path is kept.
  path = path.substr(0, path.find_first_of("?#"));
  constexpr std::string_view RufflePrefix = "ruffle/", SwfPrefix = "swf/";
  if (path == "play.html") return {TFlashRequest::EKind::Page, ""};
  if (path.starts_with(RufflePrefix)) {
    const std::string_view name = path.substr(RufflePrefix.size());
    if (IsRuffleFileName(name) && !RuffleFileType(name).empty())
      return {TFlashRequest::EKind::Ruffle, std::string(name)};
    return {};
  }
  if (path.starts_with(SwfPrefix)) {
    // Decoded before the checks, so they see the name that is later added to the content base:
    // "swf/games%2Fa.swf" gives "games/a.swf".
    std::string file = PercentDecode(path.substr(SwfPrefix.size()));
    if (IsFlashGame(file)) return {TFlashRequest::EKind::Swf, std::move(file)};
  }
  return {};
}

TFlashServer::TFlashServer(std::string contentBase, std::filesystem::path ruffleFolder,
                           std::function<bool(std::string_view)> isGameFile, TSwfLimits swfLimits)
    : FContentBase(std::move(contentBase)), FRuffleFolder(std::move(ruffleFolder)), FIsGameFile(std::move(isGameFile)),
      FSwfLimits(swfLimits) {}

std::shared_ptr<TSwfFetch> TFlashServer::Serve(std::string_view address, TReply reply) {
  const TFlashRequest request = ParseFlashRequest(address);
  switch (request.Kind) {
  case TFlashRequest::EKind::Page:
    reply(TFlashResponse{FlashWrapperPage(), "text/html"});
    return nullptr;
  case TFlashRequest::EKind::Ruffle:
    if (std::optional<std::string> body = ReadRegularFile(FRuffleFolder / request.File))
      reply(TFlashResponse{std::move(*body), RuffleFileType(request.File)});
    else
      reply(std::nullopt);
    return nullptr;
  case TFlashRequest::EKind::Swf:
    // A refused name leaves the switch for the shared refusal at the end. This has to come before
    // reply is moved into the download's callback, or there would be nothing left to call.
    if (!FIsGameFile(request.File)) break;
    // Like any page the browser loads: a missing or unreachable game is
    // the page's error (Ruffle shows it), never the program's.
    return TSwfFetch::Start(
        FContentBase + request.File,
        [reply = std::move(reply)](std::optional<std::string> body) {
          if (!body) return reply(std::nullopt);
          reply(TFlashResponse{std::move(*body), "application/x-shockwave-flash"});
        },
        FSwfLimits);
  case TFlashRequest::EKind::None:
    break;
  }
  reply(std::nullopt);
  return nullptr;
}

} // namespace ostrel
