#include "update/Updater.h"

#include "base/Errors.h"
#include "base/File.h"
#include "base/FileSystem.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Path.h"
#include "base/ProgramFile.h"
#include "base/Process.h"
#include "net/Http.h"

namespace ostrel {

const std::uint64_t UpdateMaxSize = OSTREL_UPDATE_MAX_SIZE;

namespace {

// The folder of a file's path, without its last separator; "." for a bare name.
std::string FolderOf(const std::string& file) {
  const size_t start = FileNameStart(file);
  return start == 0 ? "." : file.substr(0, start - 1);
}

// The client's transfer events are the update window's for the download
// alone: its end closes the window, before the signature check.
class TProgressHook {
public:
  TProgressHook(THttpClient& client, IUpdateView& view) : FClient(client), FSaved(client.Events) {
    FClient.Events = {[&view](std::int64_t expected) { view.DownloadBegins(expected); },
                      [&view](std::int64_t received) { view.DownloadProgress(received); },
                      [&view] { view.CloseUpdateWindow(); }};
  }
  ~TProgressHook() { FClient.Events = FSaved; }
  TProgressHook(const TProgressHook&) = delete;
  TProgressHook& operator=(const TProgressHook&) = delete;

private:
  THttpClient& FClient;
  TTransferEvents FSaved;
};

// What a refusal is remembered by: the download's address and the server's
// version file, byte for byte.
std::string RefusalRecord(const std::string& address, const std::string& versionFile) {
  return address + "\n" + versionFile;
}

std::string RefusalPath() { return CacheFolder() + RefusalFileName; }

} // namespace

TUpdater::TUpdater(THttpClient& http, std::string contentBase, std::string executablePath, TUpdaterOptions options)
    : FHttp(http), FContentBase(std::move(contentBase)), FOptions(options) {
  // Without a known executable there is nothing to replace, and no folder
  // whose files this may touch.
  if (!executablePath.empty()) FPaths = UpdatePathsFor(executablePath);
}

void TUpdater::DeleteLeftover() {
  if (!FPaths.Previous.empty()) RemoveFile(FPaths.Previous); // missing or in use: no matter
}

void TUpdater::FetchVersionFile() {
  std::string buffer;
  FHttp.Get(FContentBase + "version.txt", buffer);
  FRemote = ReadVersionFile(buffer);
  FRemoteBytes = std::move(buffer);
}

TUpdateResult TUpdater::UpdateIfDue(IUpdateView& view) {
  if (FileExists(LocalVersionFile) && IsCurrentVersion(FRemote.Line(0))) return TUpdateResult::Current;

  // The running program names the only signer it accepts; without one no
  // download could pass, so none is made.
  TSignatureCheck own;
  own.Reason = "its path is unknown";
  if (!FPaths.Executable.empty()) own = CheckSignature(FPaths.Executable);
  // An unsigned build, such as a developer's, says nothing at every start.
  if (!own.Valid()) return Refuse("the running program carries no valid signature: " + own.Reason);

  // Without a line 2 the error comes once the window is open, as before.
  const std::string address = FRemote.Lines.size() > 1 ? FRemote.Lines[1] : "";
  if (!address.empty() && RefusedBefore(address))
    return RefuseWithLogLine("The new version at " + address +
                             " was refused at an earlier start and is not fetched again until the server's version "
                             "file changes");
  // An installation for all users, which its user can't replace anyway.
  if (const std::string folder = FolderOf(FPaths.Executable); const std::error_code cause = CanWriteIn(folder))
    return RefuseWithLogLine("The new version is not fetched: the program's folder \"" + folder + "\" can't take it (" +
                             cause.message() + ")");

  view.OpenUpdateWindow();
  try {
    Download(FRemote.Line(1), view);
    if (const std::string refusal = UpdateRefusal(own, CheckSignature(FPaths.Next)); !refusal.empty()) {
      FRefusal = refusal;
      FRefusedDownload = address;
      view.CloseUpdateWindow();
      RemoveFile(FPaths.Next);
      FNextCreated = false;
      LogError("The new version was refused: " + refusal, address);
      RememberRefusal(address);
      return TUpdateResult::Refused;
    }
    Step(TUpdateStep::Verified);
    Replace();
  } catch (...) {
    view.CloseUpdateWindow();
    if (FNextCreated) RemoveFile(FPaths.Next);
    FNextCreated = false;
    throw;
  }
  view.CloseUpdateWindow(); // the end of the download closed it already

  WriteVersionFile(LocalVersionFile, FRemote);
  Step(TUpdateStep::Recorded);
  StartProgram(FPaths.Executable);
  return TUpdateResult::Started;
}

TUpdateResult TUpdater::Refuse(std::string reason) {
  FRefusal = std::move(reason);
  return TUpdateResult::Refused;
}

TUpdateResult TUpdater::RefuseWithLogLine(std::string reason) {
  LogError(reason);
  return Refuse(std::move(reason));
}

bool TUpdater::RefusedBefore(const std::string& address) const {
  try {
    const std::string path = RefusalPath();
    return FileExists(path) && ReadFile(path) == RefusalRecord(address, FRemoteBytes);
  } catch (const EOstrelError&) {
    return false; // nothing remembered: the download is tried
  }
}

void TUpdater::RememberRefusal(const std::string& address) const {
  // Only the last refusal is kept: a changed version file replaces it.
  try {
    WriteFileAtomically(RefusalPath(), RefusalRecord(address, FRemoteBytes));
  } catch (const EOstrelError& e) {
    // The refusal stands; only the next start fetches the download again.
    LogError(std::string("The refusal can't be remembered: ") + e.what());
  }
}

void TUpdater::Download(const std::string& address, IUpdateView& view) {
  const std::string& next = FPaths.Next;
  // A leftover of an interrupted update goes; a folder in its place stays
  // and fails the creation below. Created anew, so no link planted there is
  // followed.
  RemoveFile(next);
  const TFilePermissions permissions = TFilePermissions::Of(FPaths.Executable);
  std::error_code error;
  TFile file = TFile::CreateNew(next, TFileAccess::PrivateProgram, error);
  if (error) throw EFileError(TFileAction::Create, next, error);
  FNextCreated = true;
  if ((error = file.SetPermissions(permissions))) throw EFileError(TFileAction::Create, next, error);

  bool first = true;
  const TProgressHook progress(FHttp, view);
  // A Content-Length over the bound is refused before a byte is written;
  // a body that grows past it ends the request.
  FHttp.Get(
      address,
      [&](const char* data, size_t size) {
        if (const std::error_code failure = file.Write(data, size)) throw EFileError(TFileAction::Write, next, failure);
        if (first) {
          first = false;
          Step(TUpdateStep::Downloading);
        }
      },
      FOptions.MaxDownload);
  // Complete on disk before any name of the program can point at it.
  if ((error = file.Sync()) || (error = file.Close())) throw EFileError(TFileAction::Write, next, error);
  Step(TUpdateStep::Written);
}

void TUpdater::Replace() {
  const std::string& exe = FPaths.Executable;
  // The system's way: a second name and one rename on Linux, two renames on Windows.
  PutNextProgramInPlace(exe, FPaths.Previous, FPaths.Next, [this] { Step(TUpdateStep::Kept); });
  FNextCreated = false;
  FReplaced = true;
  Step(TUpdateStep::Replaced);
  // The folder's changed names made durable; a failure leaves the old state
  // after a power loss, which is still a complete program.
  SyncFolder(FolderOf(exe));
  Step(TUpdateStep::Synced);
}

} // namespace ostrel
