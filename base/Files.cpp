#include "base/Files.h"

#include "base/Errors.h"
#include "base/File.h"
#include "base/Path.h"

#include <filesystem>
#include <memory>

namespace ostrel {

namespace fs = std::filesystem;

// Closes and, unless kept, removes the temporary file on every path.
class TTempFile {
public:
  TTempFile() = default;
  ~TTempFile() {
    if (FFile.IsOpen()) FFile.Close();
    if (!FKept) RemoveFile(FName);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  std::error_code Open(const std::string& folder) {
    std::error_code error;
    FFile = TFile::CreateTemporary(folder, TFileAccess::Shared, FName, error);
    FKept = static_cast<bool>(error); // nothing was created
    return error;
  }
  TFile& File() { return FFile; }
  const std::string& Name() const { return FName; }
  void Keep() { FKept = true; }

private:
  TFile FFile;
  std::string FName;
  bool FKept = false;
};

namespace {

std::string FolderOf(const std::string& path) {
  const fs::path target(path);
  return target.has_parent_path() ? target.parent_path().string() : ".";
}

// A temporary file in `folder`, beside `path`, that holds `bytes`, not yet on disk.
std::unique_ptr<TTempFile> WriteTemporary(const std::string& path, const std::string& folder, std::string_view bytes) {
  auto temp = std::make_unique<TTempFile>();
  if (const std::error_code error = temp->Open(folder)) throw EFileError(TFileAction::Create, path, error);
  if (temp->File().Write(bytes.data(), bytes.size())) throw EFileError("Stream write error");
  return temp;
}

} // namespace

std::string CacheFolder() {
  const std::string folder = (fs::path(UserCacheBase()) / "OstrelGamePlayer").string();
  if (const std::error_code error = MakePrivateFolders(folder)) throw EFileError(TFileAction::CreateFolder, folder, error);
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  std::string text = ec ? folder : canonical.string();
  if (!IsPathSeparator(text.back())) text += PathSeparator();
  return text;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::unique_ptr<TTempFile> temp = WriteTemporary(path, FolderOf(path), bytes);
  // On disk before it gets the real name, so a crash can't leave a short file there.
  if (temp->File().SyncData() || temp->File().Close()) throw EFileError("Stream write error");
  if (const std::error_code error = ReplaceFile(temp->Name(), path)) throw EFileError(TFileAction::Create, path, error);
  temp->Keep();
}

struct TFileBatch::TPending {
  std::unique_ptr<TTempFile> Temp;
  std::string Path;
  std::string Folder;
};

TFileBatch::TFileBatch() = default;
TFileBatch::~TFileBatch() = default;

void TFileBatch::Add(const std::string& path, std::string_view bytes) {
  if (FFailed) throw EFileError("Stream write error"); // nothing after a failure is put in place
  std::string folder = FolderOf(path);
  std::unique_ptr<TTempFile> temp = WriteTemporary(path, folder, bytes);
  // Where the system can't wait for many files at once, each waits for the
  // disk on its own.
  if ((!CanSyncFileSystem() && temp->File().SyncData()) || temp->File().Close()) throw EFileError("Stream write error");
  FPending.push_back({std::move(temp), path, std::move(folder)});
  if (FPending.size() >= Window) Commit();
}

// One wait for the disk per file system, where a wait per file would commit
// the file system's log and flush the disk's cache once a file.
bool TFileBatch::SyncTogether() const {
  if (!CanSyncFileSystem()) return true; // each file is on the disk already
  for (size_t i = 0; i < FPending.size(); ++i)
    if ((i == 0 || FPending[i].Folder != FPending[i - 1].Folder) && SyncFileSystemOf(FPending[i].Folder)) return false;
  return true;
}

void TFileBatch::Commit() {
  if (FFailed || FPending.empty()) return;
  // Every file on disk before any gets its name, so a crash or a power loss
  // leaves each name missing or with its whole file, never a short one; the
  // names themselves may be lost, and such a file is fetched again. A failed
  // wait does not say whose bytes failed: none of them gets its name.
  if (!SyncTogether()) {
    FFailed = true;
    FPending.clear();
    throw EFileError("Stream write error");
  }
  for (TPending& file : FPending) {
    if (const std::error_code cause = ReplaceFile(file.Temp->Name(), file.Path)) {
      const EFileError error(TFileAction::Create, file.Path, cause);
      FFailed = true;
      FPending.clear();
      throw error;
    }
    file.Temp->Keep();
    ++FPlaced;
  }
  FPending.clear();
}

std::string ReadFile(const std::string& path) {
  std::error_code error;
  TFile file = TFile::OpenRead(path, error);
  if (error) throw EFileError(TFileAction::Open, path, error);
  std::string bytes;
  if ((error = file.ReadToEnd(bytes))) throw EFileError(TFileAction::Read, path, error);
  return bytes;
}

} // namespace ostrel
