#include "update/Updater.h"

#include "base/Files.h"
#include "base/Process.h"
#include "net/Http.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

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

// Makes the folder's changed entries durable; a failure leaves the old
// state after a power loss, which is still a complete program.
void SyncFolder(const std::string& file) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

} // namespace

TUpdater::TUpdater(THttpClient& http, std::string contentBase, std::string executablePath)
    : FHttp(http), FContentBase(std::move(contentBase)) {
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
    if (std::string refusal = UpdateRefusal(own, next); !refusal.empty()) {
      FRefusal = std::move(refusal);
      FRefusedDownload = FRemote.Line(1);
      view.CloseUpdateWindow();
      ::unlink(FPaths.Next.c_str());
      FNextCreated = false;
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
  FHttp.Get(address, [&](const char* data, size_t size) {
    WriteAll(file.Get(), data, size, next);
    if (first) {
      first = false;
      Step(TUpdateStep::Downloading);
    }
  });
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
