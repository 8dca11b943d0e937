#pragma once

// An open file, the one way the program reads and writes a file's bytes.
// Paths are UTF-8 and become the system's own form only inside the layer.
// Every operation that can fail returns its failure as an error code in the
// system's words (empty on success); nothing here raises.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace ostrel {

// Which file a path names and which version of it: equal for the same file
// of the same kind, size and modification time, unequal once it was changed,
// replaced or deleted. Opaque: only the platform layer makes one.
class TFileIdentity {
public:
  TFileIdentity() = default;
  explicit TFileIdentity(const std::array<std::uint64_t, 4>& parts) : FParts(parts) {}
  bool operator==(const TFileIdentity&) const = default;

private:
  std::array<std::uint64_t, 4> FParts{};
};

struct TFileStatus {
  bool Exists = false;
  bool Regular = false; // a plain file: no folder, link, pipe or device
  std::int64_t Size = 0;
  TFileIdentity Identity;
  bool operator==(const TFileStatus&) const = default;
};

// The status of what `path` names; a link is looked at itself, never
// followed. Nothing exists when the path can't be looked at.
TFileStatus FileStatus(const std::string& path);

// Removes the regular file at `path`, by its name in its own folder, only
// while it is still the file that had the status `expected` (the whole
// status: a freed file number is often given to the next file). Never
// through a link, never anything else; false when it was not removed.
bool RemoveFileIfUnchanged(const std::string& path, const TFileStatus& expected);

// Who may use a file the program creates. It gets exactly this, whatever
// defaults the process has (its umask).
enum class TFileAccess {
  Shared,         // its user writes it, everyone reads it: a cache file (0644)
  Private,        // its user alone reads and writes it: a signing key (0600)
  PrivateProgram, // its user alone reads, writes and runs it, until it gets
                  // the permissions of the program it replaces (0700)
};

// The permissions of an existing file, to give another file the same.
// Opaque: only the platform layer makes one.
class TFilePermissions {
public:
  // Those of a program anyone may run and only its user may change (0755),
  // for when the model can't be looked at.
  static TFilePermissions Program();
  // Those of the file at `path`, links followed; Program() when it can't be
  // looked at.
  static TFilePermissions Of(const std::string& path);

private:
  friend class TFile;
  explicit TFilePermissions(std::uint32_t bits) : FBits(bits) {}
  std::uint32_t FBits; // the mode bits on POSIX
};

// How many files this process may hold open at once.
std::size_t MaxOpenFiles();

// The "not a regular file" failure of OpenRegular.
std::error_code NotRegularFile();

class TFile {
public:
  TFile() = default; // no file
  ~TFile();
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens an existing file, links followed, for reading.
  static TFile OpenRead(const std::string& path, std::error_code& error);
  // Opens an existing file, links followed, for reading and writing in place.
  static TFile OpenReadWrite(const std::string& path, std::error_code& error);
  // Opens a regular file only, never through a link, never blocking: a
  // link, folder, pipe or device at `path` fails with NotRegularFile().
  // `status` receives the opened file's own status.
  static TFile OpenRegular(const std::string& path, TFileStatus& status, std::error_code& error);
  // Creates a new file for writing, only where nothing is yet (not even a
  // link, which is never followed), with `access`.
  static TFile CreateNew(const std::string& path, TFileAccess access, std::error_code& error);
  // Creates or empties the file at `path` for writing, links followed, with
  // the permissions a new file gets by default.
  static TFile CreateOrTruncate(const std::string& path, std::error_code& error);
  // Opens the file at `path` for writing at its end, creating it when
  // missing; each Write goes to the end as one piece, whoever else appends.
  static TFile OpenAppend(const std::string& path, std::error_code& error);
  // A new file for writing, of a name no other file has, in `folder`, with
  // `access`; `path` receives its full path. Its name is short (".ostrel-"
  // and six characters), so any folder that takes a name takes it too.
  static TFile CreateTemporary(const std::string& folder, TFileAccess access, std::string& path, std::error_code& error);
  // A new file for writing in `folder` that has no name at all until Name
  // gives it one, with `access`: a process that ends before leaves nothing.
  // Fails where the system or the folder's file system has no such files.
  static TFile CreateUnnamed(const std::string& folder, TFileAccess access, std::error_code& error);
  // The process's standard output; closing the handle leaves it open.
  static TFile StandardOutput();

  bool IsOpen() const;

  // Up to `size` bytes from the current position; 0 at the end.
  std::size_t Read(void* data, std::size_t size, std::error_code& error);
  // Appends everything from the current position to the end to `bytes`.
  std::error_code ReadToEnd(std::string& bytes);
  // Exactly `size` bytes at `offset`; a file that ends before is a failure.
  std::error_code ReadAt(void* data, std::size_t size, std::uint64_t offset);
  // All of the bytes at the current position (or the end when appending);
  // a disk that takes none is a failure.
  std::error_code Write(const void* data, std::size_t size);
  // All of the bytes at `offset`.
  std::error_code WriteAt(const void* data, std::size_t size, std::uint64_t offset);
  // Cuts or extends the file to `size` bytes.
  std::error_code Truncate(std::uint64_t size);

  // The open file's own status.
  std::error_code Status(TFileStatus& status) const;
  // Gives the file these permissions.
  std::error_code SetPermissions(TFilePermissions permissions);

  // Waits until the bytes and everything about the file are on the disk.
  std::error_code Sync();
  // Waits until the bytes, and what is needed to read them back, are on the
  // disk; cheaper than Sync where the system tells them apart.
  std::error_code SyncData();
  // Asks the disk to start writing the bytes now, without waiting, so that a
  // later wait finds them written; does nothing where the system can't.
  void StartWriting();
  // Waits until the bytes written so far have reached the disk and the file
  // system has recorded them in its log, where it keeps a log in order:
  // then whatever the file system does with the file later (a rename) is
  // durable only after them, and a later SyncData of a file there makes them
  // durable. Elsewhere, and where the system can't tell the two apart,
  // SyncData.
  std::error_code WaitWritten();

  // Gives a file made by CreateUnnamed the name `path`, in its own folder;
  // fails when something already has that name.
  std::error_code Name(const std::string& path);

  // Takes the lock that one open file at a time may hold on its file, until
  // it is closed or its process ends, without waiting: false when another
  // holds it, or where the system has no such locks.
  bool TryLock();

  // Closes now, for a caller that must know whether the close failed (a
  // written file's last error can come from there). Closed either way.
  std::error_code Close();

private:
  // The system's handle: a descriptor on POSIX, a HANDLE's bits on Windows.
  explicit TFile(std::intptr_t handle, bool owned = true) : FHandle(handle), FOwned(owned) {}
  static constexpr std::intptr_t NoHandle = -1;
  std::intptr_t FHandle = NoHandle;
  bool FOwned = true;
};

} // namespace ostrel
