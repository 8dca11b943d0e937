#pragma once

#include "update/Paths.h"
#include "update/Signature.h"
#include "update/Version.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ostrel {

class THttpClient;

// The update window as the update steps see it; the wx part shows it. The
// updater alone tells it the progress of its download: opened, the size the
// server announced (0 for none), the bytes so far, and closed at the end of
// the transfer.
class IUpdateView {
public:
  virtual ~IUpdateView() = default;
  virtual void OpenUpdateWindow() = 0;
  virtual void DownloadBegins(std::int64_t expected) = 0;
  virtual void DownloadProgress(std::int64_t received) = 0;
  // Closes it when it is still open.
  virtual void CloseUpdateWindow() = 0;
};

// The moments of an update, in order, at which a test may stop the process.
enum class TUpdateStep {
  Downloading, // the first bytes of the next executable are written
  Written,     // the next executable is complete and on disk
  Verified,    // its signature passed
  Kept,        // the running program is kept as the previous executable
  Replaced,    // the next executable has taken the executable path
  Synced,      // the folder's new entries are on disk
  Recorded,    // the local version file is written
};

enum class TUpdateResult {
  Current, // the installed version is the server's
  Refused, // no update: the download or the running program failed the check, the
           // same download was refused before, or the program's folder can't be written
  Started, // the new program is in place and started: this instance ends
};

// The largest new executable an update downloads: the build's UPDATE_MAX_SIZE.
extern const std::uint64_t UpdateMaxSize;

struct TUpdaterOptions {
  std::uint64_t MaxDownload = UpdateMaxSize; // a larger download fails with "Response too large"
};

// Where a refused download is remembered, in the user's cache folder.
inline constexpr const char* RefusalFileName = "refused-update.txt";

// Version check and self-replacement over the file system. The executable
// path holds a complete program whenever it names one: the next executable
// is written and synced in full before the platform layer puts it in place
// (base/ProgramFile.h: one rename on Linux, two on Windows). A download is installed only when
// it is signed by the running program's signer with a greater sequence
// number. A refusal is remembered with the server's version file, and the
// same version file leads to no download again; a changed one is tried.
class TUpdater {
public:
  TUpdater(THttpClient& http, std::string contentBase, std::string executablePath, TUpdaterOptions options = {});

  // Start-up step 10: deletes a previous executable left behind; never fails.
  void DeleteLeftover();
  // Step 11: fetches and reads the server's version file.
  void FetchVersionFile();
  // Step 14: when the local version file is missing or its line 1 differs
  // from the server's, downloads, checks and installs the new program and
  // starts it. Failures once the window is open are raised after the window
  // is closed and the next executable deleted, with the running program
  // still at the executable path. A refused download, one refused before
  // and a folder that can't take the new program are one log line each.
  TUpdateResult UpdateIfDue(IUpdateView& view);

  // The executable path holds the new program: this instance must end, even
  // when a later step failed.
  bool Replaced() const { return FReplaced; }
  // Why the last update was refused (the log line's text, where it has one).
  const std::string& RefusalReason() const { return FRefusal; }
  // The address of the download that was refused; empty when none was made.
  const std::string& RefusedDownload() const { return FRefusedDownload; }
  const TUpdatePaths& Paths() const { return FPaths; }
  const TVersionFile& Remote() const { return FRemote; }

  // Called at each step of an update; tests stop the process there.
  std::function<void(TUpdateStep)> OnStep;

private:
  TUpdateResult Refuse(std::string reason);
  TUpdateResult RefuseWithLogLine(std::string reason);
  bool RefusedBefore(const std::string& address) const;
  void RememberRefusal(const std::string& address) const;
  void Download(const std::string& address, IUpdateView& view);
  void Replace();
  void Step(TUpdateStep step) {
    if (OnStep) OnStep(step);
  }

  THttpClient& FHttp;
  std::string FContentBase;
  TUpdaterOptions FOptions;
  TUpdatePaths FPaths;
  std::string FRemoteBytes; // the server's version file as received
  TVersionFile FRemote;
  bool FNextCreated = false;
  bool FReplaced = false;
  std::string FRefusal;
  std::string FRefusedDownload;
};

} // namespace ostrel
