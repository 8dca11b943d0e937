#include "update/Updater.h"

#include "base/Errors.h"
#include "base/File.h"
#include "base/Files.h"
#include "base/Process.h"
#include "net/Http.h"

#include <filesystem>

namespace ostrel {

TUpdater::TUpdater(THttpClient& http, std::string contentBase, std::string executablePath)
    : FHttp(http), FContentBase(std::move(contentBase)) {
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
}

TUpdateResult TUpdater::UpdateIfDue(IUpdateView& view) {
  if (FileExists(LocalVersionFile) && IsCurrentVersion(FRemote.Line(0))) return TUpdateResult::Current;

  // The running program names the only signer it accepts; without one no
  // download could pass, so none is made.
  TSignatureCheck own;
  own.Reason = "its path is unknown";
  if (!FPaths.Executable.empty()) own = CheckSignature(FPaths.Executable);
  if (!own.Valid()) {
    FRefusal = "the running program carries no valid signature: " + own.Reason;
    return TUpdateResult::Refused;
  }

  view.OpenUpdateWindow();
  try {
    Download(FRemote.Line(1));
    const TSignatureCheck next = CheckSignature(FPaths.Next);
    if (!next.Valid() || next.Signer != own.Signer) {
      FRefusal = next.Valid() ? "the download is signed by another key" : "the download is not validly signed: " + next.Reason;
      FRefusedDownload = FRemote.Line(1);
      view.CloseUpdateWindow();
      RemoveFile(FPaths.Next);
      FNextCreated = false;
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

void TUpdater::Download(const std::string& address) {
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
  FHttp.Get(address, [&](const char* data, size_t size) {
    if (const std::error_code failure = file.Write(data, size)) throw EFileError(TFileAction::Write, next, failure);
    if (first) {
      first = false;
      Step(TUpdateStep::Downloading);
    }
  });
  // Complete on disk before any name of the program can point at it.
  if ((error = file.Sync()) || (error = file.Close())) throw EFileError(TFileAction::Write, next, error);
  Step(TUpdateStep::Written);
}

void TUpdater::Replace() {
  const std::string& exe = FPaths.Executable;
  const std::string& previous = FPaths.Previous;
  const std::string& next = FPaths.Next;
  // The running program keeps its name throughout: the previous executable
  // is a second name of it, and one rename swaps in the next one.
  RemoveFile(previous);
  if (const std::error_code error = LinkFile(exe, previous)) throw EFileError(TFileAction::Create, previous, error);
  Step(TUpdateStep::Linked);
  if (const std::error_code error = ReplaceFile(next, exe)) {
    RemoveFile(previous);
    throw EFileError("Cannot rename file \"" + next + "\" to \"" + exe + "\". " + error.message());
  }
  FNextCreated = false;
  FReplaced = true;
  Step(TUpdateStep::Replaced);
  // The folder's changed names made durable; a failure leaves the old state
  // after a power loss, which is still a complete program.
  SyncFolder(std::filesystem::path(exe).parent_path().string());
  Step(TUpdateStep::Synced);
}

} // namespace ostrel
