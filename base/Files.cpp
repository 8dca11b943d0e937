#include "base/Files.h"

#include "base/Errors.h"
#include "base/File.h"
#include "base/Path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>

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

// The folder of a UTF-8 path's last part ("." for a bare name), in UTF-8:
// std::filesystem's narrow strings are the ANSI code page on Windows.
std::string FolderOf(const std::string& path) {
  const fs::path folder = FileSystemPath(path).parent_path();
  return folder.empty() ? "." : Utf8Path(folder);
}

// A temporary file beside `path` that holds `bytes`, not yet on disk.
std::unique_ptr<TTempFile> WriteTemporary(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  auto temp = std::make_unique<TTempFile>();
  if (const std::error_code error = temp->Open(folder)) throw EFileError(TFileAction::Create, path, error);
  if (temp->File().Write(bytes.data(), bytes.size())) throw EFileError("Stream write error");
  return temp;
}

} // namespace

std::string CacheFolder() {
  const std::string folder = Utf8Path(FileSystemPath(UserCacheBase()) / "OstrelGamePlayer");
  if (const std::error_code error = MakePrivateFolders(folder)) throw EFileError(TFileAction::CreateFolder, folder, error);
  std::error_code ec;
  const fs::path canonical = fs::canonical(FileSystemPath(folder), ec);
  std::string text = ec ? folder : Utf8Path(canonical);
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

namespace {

// Where the notes of batches for `folder` lie: beside it, so that nothing of
// them is ever among its files.
std::string NotesFolder(const std::string& folder) {
  std::string notes = folder;
  while (notes.size() > 1 && IsPathSeparator(notes.back())) notes.pop_back();
  return notes + ".unsettled" + PathSeparator();
}

std::string RandomName() {
  static thread_local std::mt19937_64 random(std::random_device{}());
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name;
  for (std::uint64_t bits = random(), i = 0; i < 12; ++i, bits /= 36) name += Letters[bits % 36];
  return name;
}

// Gives an unnamed file a new name in `folder` that nothing else has.
std::error_code NameUniquely(TFile& file, const std::string& folder, const std::string& prefix, std::string& path) {
  for (int attempt = 0;; ++attempt) {
    path = folder + prefix + RandomName();
    const std::error_code error = file.Name(path);
    if (error != std::errc::file_exists || attempt == 100) return error;
  }
}

// A cache name as noted: the last part of a path, nothing that leads elsewhere.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && FileNameStart(name) == 0;
}

} // namespace

// The names of a batch's files, on the disk while any of them may not be,
// locked for as long as the batch's process holds it open.
class TFileBatch::TNote {
public:
  // Nothing where the note can't be made or locked.
  static std::unique_ptr<TNote> Make(const std::string& folder, const std::vector<std::string>& names) {
    const std::string notes = NotesFolder(folder);
    std::error_code error;
    // The folder is made only where such a note can be made at all.
    TFile file = TFile::CreateUnnamed(notes, TFileAccess::Private, error);
    if (error == std::errc::no_such_file_or_directory && !MakePrivateFolders(notes))
      file = TFile::CreateUnnamed(notes, TFileAccess::Private, error);
    std::string path;
    // Locked before it has a name: no other start ever finds it unlocked.
    // Its bytes on the disk before its name, and its name before any file's.
    if (error || !file.TryLock() || !Write(file, names) || NameUniquely(file, notes, "", path)) {
      RemoveEmptyFolder(notes);
      return nullptr;
    }
    SyncFolder(notes);
    return std::unique_ptr<TNote>(new TNote(std::move(file), notes, std::move(path)));
  }
  // Once the files are on the disk: a later start need not remove them.
  void Drop() {
    RemoveFile(FPath);
    FFile.Close(); // the lock goes only now
    RemoveEmptyFolder(FFolder); // once no note is left in it
  }

private:
  static bool Write(TFile& file, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(name).push_back('\0');
    return !file.Write(text.data(), text.size()) && !file.SyncData();
  }

  TNote(TFile file, std::string folder, std::string path)
      : FFile(std::move(file)), FFolder(std::move(folder)), FPath(std::move(path)) {}
  TFile FFile;
  std::string FFolder, FPath;
};

TFileBatch::TFileBatch() = default;

TFileBatch::TFileBatch(const std::string& folder, const std::vector<std::string>& names)
    : FNote(TNote::Make(folder, names)) {
  if (!FNote) return;
  FFolder = FolderOf(folder);
  // Half of what the process may hold open at most: the rest is the program's.
  FWanted = std::min(names.size(), MaxOpenFiles() / 2);
}

bool TFileBatch::Prepare() {
  if (FWanted == 0) return false;
  std::error_code error;
  TFile file = TFile::CreateUnnamed(FFolder, TFileAccess::Shared, error);
  if (error) {
    FWanted = 0; // Add finds the failure for itself
    return false;
  }
  FReady.push_back(std::move(file));
  return --FWanted > 0;
}

TFileBatch::~TFileBatch() { Settle(); }

void TFileBatch::Add(const std::string& path, std::string_view bytes) {
  if (FFailed) throw EFileError("Stream write error"); // nothing after a failure is put in place
  if (FNote) {
    Place(Write(path, bytes));
    return;
  }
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

TFileBatch::TWritten::TWritten(std::string path, TFile file, std::unique_ptr<TTempFile> temp)
    : Path(std::move(path)), File(std::move(file)), Temp(std::move(temp)) {}
TFileBatch::TWritten::TWritten(TWritten&&) noexcept = default;
TFileBatch::TWritten::~TWritten() = default;

TFileBatch::TWritten TFileBatch::Write(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  std::error_code error;
  TFile file;
  if (!FReady.empty() && folder == FFolder) {
    file = std::move(FReady.back());
    FReady.pop_back();
  } else {
    file = TFile::CreateUnnamed(folder, TFileAccess::Shared, error);
  }
  if (error) { // a file system without unnamed files
    std::unique_ptr<TTempFile> temp = WriteTemporary(path, bytes);
    if (temp->File().Close()) throw EFileError("Stream write error");
    return {path, TFile(), std::move(temp)};
  }
  if (file.Write(bytes.data(), bytes.size())) throw EFileError("Stream write error");
  return {path, std::move(file), nullptr};
}

// In place at once: the note covers the file until its bytes are on the disk.
void TFileBatch::Place(TWritten written) {
  if (FFailed) throw EFileError("Stream write error"); // nothing after a failure is put in place
  const std::string& path = written.Path;
  std::error_code error;
  FFailed = true;
  if (written.Temp) {
    if ((error = ReplaceFile(written.Temp->Name(), path))) throw EFileError(TFileAction::Create, path, error);
    written.Temp->Keep();
  } else {
    TFile& file = written.File;
    error = file.Name(path);
    if (error == std::errc::file_exists) {
      // Something has the name (another start's file, a link, a folder):
      // replaced as a rename replaces it.
      std::string temporary;
      if (!(error = NameUniquely(file, FolderOf(path) + PathSeparator(), ".ostrel-", temporary)) &&
          (error = ReplaceFile(temporary, path)))
        RemoveFile(temporary);
    }
    if (error) throw EFileError(TFileAction::Create, path, error);
    if (file.Close()) throw EFileError("Stream write error");
  }
  FFailed = false;
  FUnsettled.push_back(path);
  ++FPlaced;
}

void TFileBatch::Settle() {
  if (!FNote) return;
  // As Commit waits for a window of files, with each file opened again: a
  // batch keeps no more than a window of files open.
  bool settled = true;
  for (size_t from = 0; from < FUnsettled.size(); from += Window) {
    std::vector<TFile> files;
    for (size_t i = from; i < std::min(from + Window, FUnsettled.size()); ++i) {
      std::error_code error;
      TFile file = TFile::OpenRead(FUnsettled[i], error);
      if (error) continue; // removed since, or replaced: no longer this batch's
      file.StartWriting();
      files.push_back(std::move(file));
    }
    for (TFile& file : files) settled = !file.WaitWritten() && settled;
    if (!files.empty()) settled = !files.back().SyncData() && settled;
  }
  FUnsettled.clear();
  // A disk that failed keeps the note: the next start removes the files.
  if (settled) FNote->Drop();
  FNote.reset();
}

void RemoveUnsettledFiles(const std::string& folder) {
  const std::string notes = NotesFolder(folder);
  std::vector<std::string> names;
  if (!ForEachFileIn(notes, [&](std::string_view name) {
        names.emplace_back(name);
        return true;
      }))
    return; // none was ever made, as a rule
  for (const std::string& name : names) {
    const std::string path = notes + name;
    std::error_code error;
    TFile note = TFile::OpenRead(path, error);
    // A note whose batch still runs, or one dropped and made anew meanwhile.
    TFileStatus status;
    if (error || !note.TryLock() || note.Status(status) || FileStatus(path) != status) continue;
    std::string text;
    if (note.ReadToEnd(text)) continue;
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
      const std::string_view file = std::string_view(text).substr(at, end - at);
      if (IsPlainName(file)) RemoveFile(folder + std::string(file));
    }
    // The files gone for good before their note is.
    SyncFolder(folder);
    RemoveFile(path);
  }
  RemoveEmptyFolder(notes);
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
