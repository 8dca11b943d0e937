#pragma once

#include "play/SwfFetch.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class TCatalog;

// Flash games play in a page the program serves itself on this scheme, with
// the Ruffle emulator: no browser has a Flash plugin any more.
inline constexpr std::string_view FlashScheme = "ostrel";

// A game file whose name ends in ".swf", letter case ignored.
bool IsFlashGame(std::string_view gameFile);

// The wrapper page that plays `gameFile` (relative to the content base).
std::string FlashWrapperAddress(std::string_view gameFile);

// Whether some catalog entry has `gameFile` as its game file: the only swf
// files the wrapper's server fetches.
bool IsCatalogGameFile(const TCatalog& catalog, std::string_view gameFile);

// Where the program finds Ruffle's files: beside the executable in the build
// tree, or in the installed data folder. The first that holds ruffle.js.
std::filesystem::path FindRuffleFolder(const std::filesystem::path& executableFolder);

// What an address on the program's scheme asks for.
struct TFlashRequest {
  enum class EKind { None, Page, Ruffle, Swf };
  EKind Kind = EKind::None;
  std::string File; // Ruffle's file name, or the game file of the swf
};
TFlashRequest ParseFlashRequest(std::string_view address);

struct TFlashResponse {
  std::string Body;
  std::string MimeType;
};

// Answers the browser's requests on the program's scheme: the wrapper page,
// Ruffle's files, and the swf of a catalog game, fetched from the content
// server with a client of its own (the page's own origin, so the content
// server needs no CORS header).
class TFlashServer {
public:
  TFlashServer(std::string contentBase, std::filesystem::path ruffleFolder,
               std::function<bool(std::string_view gameFile)> isGameFile, TSwfLimits swfLimits = {});

  // What to answer; nothing when there is nothing to serve there (an
  // unknown address, a file that is missing or not a catalog game, a failed
  // download): the browser's own error follows.
  using TReply = std::function<void(std::optional<TFlashResponse>)>;
  // Answers `address` through `reply`. The page, Ruffle's files and every
  // refusal come at once, before Serve returns, and Serve returns nothing.
  // A game's swf comes later, on the thread of the download that Serve
  // returns (TSwfFetch), unless that is cancelled first.
  std::shared_ptr<TSwfFetch> Serve(std::string_view address, TReply reply);

private:
  std::string FContentBase;
  std::filesystem::path FRuffleFolder;
  std::function<bool(std::string_view)> FIsGameFile;
  TSwfLimits FSwfLimits;
};

// The wrapper page: the same text for every game, which reads the game file
// from its own address, so nothing from the catalog is written into it.
const std::string& FlashWrapperPage();

} // namespace ostrel
