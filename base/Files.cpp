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

// A temporary file beside `path` that holds `bytes`, not yet on disk.
std::unique_ptr<TTempFile> WriteTemporary(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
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
  const std::unique_ptr<TTempFile> temp = WriteTemporary(path, bytes);
  // On disk before it gets the real name, so a crash can't leave a short file there.
  if (temp->File().SyncData() || temp->File().Close()) throw EFileError("Stream write error");
  if (const std::error_code error = ReplaceFile(temp->Name(), path)) throw EFileError(TFileAction::Create, path, error);
  temp->Keep();
}

struct TFileBatch::TPending {
  std::unique_ptr<TTempFile> Temp;
  std::string Path;
};

TFileBatch::TFileBatch() = default;
TFileBatch::~TFileBatch() = default;

void TFileBatch::Add(const std::string& path, std::string_view bytes) {
  if (FFailed) throw EFileError("Stream write error"); // nothing after a failure is put in place
  std::unique_ptr<TTempFile> temp = WriteTemporary(path, bytes);
  // The disk starts on it now, so that the wait in Commit finds it done.
  temp->File().StartWriting();
  FPending.push_back({std::move(temp), path});
  if (FPending.size() >= Window) Commit();
}

void TFileBatch::Commit() {
  if (FFailed) return;
  // Every file's bytes on the disk before any gets its name, so that a crash
  // or a power loss leaves each name missing or with its whole file. Each
  // file's bytes are waited for, then the last file's wait for the disk
  // makes the others durable too: the file system writes its log in order
  // and flushes the disk's cache with it. The names themselves may be lost,
  // and such a file is fetched again.
  size_t synced = 0;
  while (synced < FPending.size() && !FPending[synced].Temp->File().WaitWritten()) ++synced;
  if (synced > 0 && FPending[synced - 1].Temp->File().SyncData()) synced = 0; // then none is sure to be durable
  for (size_t i = 0; i < synced; ++i)
    if (FPending[i].Temp->File().Close()) synced = i;
  for (size_t i = 0; i < synced; ++i, ++FPlaced) {
    TPending& file = FPending[i];
    if (const std::error_code cause = ReplaceFile(file.Temp->Name(), file.Path)) {
      const EFileError error(TFileAction::Create, file.Path, cause);
      FFailed = true;
      FPending.clear();
      throw error;
    }
    file.Temp->Keep();
  }
  const bool complete = synced == FPending.size();
  FPending.clear();
  if (!complete) {
    FFailed = true;
    throw EFileError("Stream write error");
  }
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
