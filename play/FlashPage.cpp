/*
 * Holds the HTML page that plays a Flash game and hands out the same text on each call. The head
 * script corrects the languages and sets Ruffle's options, ruffle.js loads next, and the body
 * script then creates the player, keeps the focus on it and loads the game. The page's "/ruffle/"
 * and "/swf/" paths have to match the prefixes in ParseFlashRequest, or the program's server
 * refuses them. Without a working Ruffle the body script shows a message and stops.
 */
#include "play/Flash.h"

namespace ostrel {

// The game file comes from the page's own query and only ever becomes a path
// of this origin (encoded), which the program's server checks against the
// catalog. The page fills the browser, whose size is the game's page size.
const std::string& FlashWrapperPage() {
  // The options must be set before ruffle.js runs, as it picks them up from window.RufflePlayer. A
  // query of "?swf=games%2Fa.swf" is read as "games/a.swf" and encoded again, so the request is
  // "/swf/games%2Fa.swf"; without a query it is "/swf/", which the server refuses. The mark in
  // history.state outlives the reload, which is how a second failure is told from the first. The
  // empty catch on load keeps a failed download from reaching the unhandledrejection listener.
  static const std::string Page = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Flash game</title>
<style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #000; }
ruffle-player { display: block; width: 100%; height: 100%; }
#missing { color: #ccc; font: 14px sans-serif; padding: 1em; }
</style>
<script>
// Ruffle picks its texts by the browser's languages and stops at start on
// one that is no language tag, which is what WebKit reports under the C or
// POSIX locale ("C").
(function () {
  try { Intl.getCanonicalLocales(navigator.languages); return; } catch (e) {}
  Object.defineProperty(navigator, "languages", { get: function () { return ["en-US"]; } });
  Object.defineProperty(navigator, "language", { get: function () { return "en-US"; } });
})();
window.RufflePlayer = { config: {
  publicPath: "/ruffle/",
  polyfills: false,
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false
} };
</script>
<script src="/ruffle/ruffle.js"></script>
</head>
<body>
<script>
(function () {
  var game = new URLSearchParams(location.search).get("swf") || "";
  if (!window.RufflePlayer || !window.RufflePlayer.newest || !window.RufflePlayer.newest()) {
    var missing = document.createElement("p");
    missing.id = "missing";
    missing.textContent = "The Flash emulator Ruffle is not installed with the player.";
    document.body.appendChild(missing);
    return;
  }
  // On a busy machine Ruffle's core now and then traps while it starts
  // (a WebAssembly RuntimeError before the movie is there) and shows its
  // error screen. The page is loaded again once, as a player would do by hand;
  // a movie that has begun, or a second failure, is left to Ruffle.
  var begun = false;
  var broken = function (error) {
    if (begun || typeof WebAssembly === "undefined" || !(error instanceof WebAssembly.RuntimeError)) return;
    if (history.state && history.state.ostrelLoadedAgain) return;
    history.replaceState({ ostrelLoadedAgain: true }, "");
    location.reload();
  };
  window.addEventListener("error", function (event) { broken(event.error); });
  window.addEventListener("unhandledrejection", function (event) { broken(event.reason); });
  var player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  player.addEventListener("loadedmetadata", function () { begun = true; });
  player.tabIndex = 0;
  document.body.appendChild(player);
  // The game gets the keys without a click: focus on the player now, once
  // the movie is there, and whenever the page gets the focus back. Ruffle
  // takes keys once its container has seen a focus event of its own, so
  // each time gives a fresh one.
  var focus = function () {
    var inner = player.shadowRoot && player.shadowRoot.activeElement;
    if (inner) inner.blur();
    var container = player.shadowRoot && player.shadowRoot.getElementById("container");
    (container || player).focus();
  };
  player.addEventListener("loadedmetadata", focus);
  player.addEventListener("loadeddata", function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        focus();
        // The first frame has been drawn: for tests and the benchmark.
        window.ostrelFirstFrame = Date.now();
      });
    });
  });
  window.addEventListener("focus", focus);
  // The container takes the focus only once the movie shows, and Ruffle
  // drops it while it loads; nothing else on the page can want it.
  setInterval(function () {
    if (document.hasFocus() && document.activeElement === document.body) focus();
  }, 250);
  player.ruffle().load({ url: "/swf/" + encodeURIComponent(game) }).catch(function () {});
  focus();
})();
</script>
</body>
</html>
)html";
  // Built on the first call and kept until the program ends, so the reference stays valid; Serve
  // copies the text into its response.
  return Page;
}

} // namespace ostrel
