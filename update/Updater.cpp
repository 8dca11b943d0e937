#include "update/Updater.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Process.h"
#include "net/Http.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

const std::uint64_t UpdateMaxSize = OSTREL_UPDATE_MAX_SIZE;

namespace {

std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + std::strerror(error);
}

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFileError("Cannot write file \"" + path + "\". " + std::strerror(n < 0 ? errno : ENOSPC));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::string FolderOf(const std::string& file) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Makes the folder's changed entries durable; a failure leaves the old
// state after a power loss, which is still a complete program.
void SyncFolder(const std::string& file) {
  const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Why the folder can't take the next executable and the renames, or empty.
// Asked of the file system, so that a read-only mount holds for root too.
std::string CannotWriteFolder(const std::string& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return std::strerror(errno);
}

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
  if (!FPaths.Previous.empty()) ::unlink(FPaths.Previous.c_str()); // missing or in use: no matter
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
  if (const std::string folder = FolderOf(FPaths.Executable), cause = CannotWriteFolder(folder); !cause.empty())
    return RefuseWithLogLine("The new version is not fetched: the program's folder \"" + folder + "\" can't take it (" +
                             cause + ")");

  view.OpenUpdateWindow();
  try {
    Download(FRemote.Line(1));
    if (const std::string refusal = UpdateRefusal(own, CheckSignature(FPaths.Next)); !refusal.empty()) {
      FRefusal = refusal;
      FRefusedDownload = address;
      view.CloseUpdateWindow();
      ::unlink(FPaths.Next.c_str());
      FNextCreated = false;
      LogError("The new version was refused: " + refusal, address);
      RememberRefusal(address);
      return TUpdateResult::Refused;
    }
    Step(TUpdateStep::Verified);
    Replace();
  } catch (...) {
    view.CloseUpdateWindow();
    if (FNextCreated) ::unlink(FPaths.Next.c_str());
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

void TUpdater::Download(const std::string& address) {
  const std::string& next = FPaths.Next;
  // A leftover of an interrupted update goes; a folder in its place stays
  // and fails the creation below. Created anew, so no link planted there is
  // followed.
  ::unlink(next.c_str());
  struct stat exe;
  const mode_t mode = ::stat(FPaths.Executable.c_str(), &exe) == 0 ? (exe.st_mode & 0777) : 0755;
  TFd file(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (file.Get() < 0) throw EFileError(CannotCreate(next, errno));
  FNextCreated = true;
  if (::fchmod(file.Get(), mode) != 0) throw EFileError(CannotCreate(next, errno));

  bool first = true;
  // A Content-Length over the bound is refused before a byte is written;
  // a body that grows past it ends the request.
  FHttp.Get(
      address,
      [&](const char* data, size_t size) {
        WriteAll(file.Get(), data, size, next);
        if (first) {
          first = false;
          Step(TUpdateStep::Downloading);
        }
      },
      FOptions.MaxDownload);
  // Complete on disk before any name of the program can point at it.
  if (::fsync(file.Get()) != 0 || file.Close() != 0)
    throw EFileError("Cannot write file \"" + next + "\". " + std::strerror(errno));
  Step(TUpdateStep::Written);
}

void TUpdater::Replace() {
  const std::string& exe = FPaths.Executable;
  const std::string& previous = FPaths.Previous;
  const std::string& next = FPaths.Next;
  // The running program keeps its name throughout: the previous executable
  // is a second name of it, and one rename swaps in the next one.
  ::unlink(previous.c_str());
  if (::link(exe.c_str(), previous.c_str()) != 0) throw EFileError(CannotCreate(previous, errno));
  Step(TUpdateStep::Linked);
  if (::rename(next.c_str(), exe.c_str()) != 0) {
    const int error = errno;
    ::unlink(previous.c_str());
    throw EFileError("Cannot rename file \"" + next + "\" to \"" + exe + "\". " + std::strerror(error));
  }
  FNextCreated = false;
  FReplaced = true;
  Step(TUpdateStep::Replaced);
  SyncFolder(exe);
  Step(TUpdateStep::Synced);
}

} // namespace ostrel
