#pragma once

// Whole files over the platform layer (base/File.h, base/FileSystem.h).
#include "base/File.h"
#include "base/FileSystem.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The thumbnail cache's folder, the user's own: $XDG_CACHE_HOME/OstrelGamePlayer
// (by default ~/.cache/OstrelGamePlayer), made with mode 0700 when missing,
// in canonical form, ending in "/". Raises "Cannot create folder "<path>". <cause>".
std::string CacheFolder();

// Creates or replaces the file at `path` with `bytes`. The bytes go to a
// temporary file in the same folder that is renamed into place, so the path
// never holds a partly written file, whoever else writes it at the same time.
// Raises "Cannot create file "<path>". <cause>" or "Stream write error".
void WriteFileAtomically(const std::string& path, std::string_view bytes);

class TTempFile;

// Files written one after another and put in place in the order written,
// each as WriteFileAtomically puts it, for far less than a wait on the disk
// per file: each file's bytes go to a temporary file that the disk starts
// writing at once, and a few hundred at a time are waited for together, with
// one wait for the disk's cache for them all, and then renamed into place.
// Whatever is not in place when the batch ends is removed.
//
// A batch made for a list of names in one folder puts each file in place as
// soon as its bytes are written, and waits for the disk later, in Settle:
// the names are first noted on the disk beside the folder, and the note goes
// once the files' bytes are there. A start after a power loss finds the note
// and removes those files (RemoveUnsettledFiles), so a torn one is never
// taken for a whole one. Where no note can be made, the batch works as one
// made without names.
class TFileBatch {
public:
  TFileBatch();
  // For files of `names` in `folder` (which ends in a separator), the only
  // paths that Add may then be given. Waits for the note to be on the disk.
  TFileBatch(const std::string& folder, const std::vector<std::string>& names);
  // Settles; drops what is not in place.
  ~TFileBatch();
  TFileBatch(const TFileBatch&) = delete;
  TFileBatch& operator=(const TFileBatch&) = delete;

  // Writes the file for `path`; raises as WriteFileAtomically does, and then
  // nothing of this file is kept. May put earlier files in place, and raise
  // for one of them as Commit does.
  void Add(const std::string& path, std::string_view bytes);
  // Puts every file added in place. At the first that can't be, raises; it
  // and all after it stay out, then and from any later call.
  void Commit();
  // How many files are in place: those before the first failure.
  size_t Placed() const { return FPlaced; }
  // Makes a file for a later Add of a noted batch ahead of its bytes: work
  // for a wait. False when no more are wanted.
  bool Prepare();
  // The two halves of Add in a noted batch, for two threads at once, each
  // taking the files in their order: Write (and Prepare) writes a file's
  // bytes, raising as Add does, and Place puts it in place, raising as Add
  // does (and, after a failure, "Stream write error").
  struct TWritten {
    TWritten(std::string path, TFile file, std::unique_ptr<TTempFile> temp);
    TWritten(TWritten&&) noexcept;
    ~TWritten();
    std::string Path;
    TFile File;                     // without a name yet
    std::unique_ptr<TTempFile> Temp; // or with a temporary one
  };
  TWritten Write(const std::string& path, std::string_view bytes);
  void Place(TWritten written);
  // Waits until the bytes of the files in place are on the disk, then drops
  // the note; a file that is no longer there is passed over. Nothing to wait
  // for in a batch without a note.
  void Settle();
  bool Noted() const { return FNote != nullptr; }
  // Files waited for together: open files stay far below the usual limit
  // of a process, and the first files are in place early.
  static constexpr size_t Window = 256;

private:
  struct TPending;
  class TNote;
  std::vector<TPending> FPending;
  std::unique_ptr<TNote> FNote;
  std::vector<std::string> FUnsettled; // in place, bytes not yet waited for
  std::string FFolder;                 // of a noted batch's files, without the separator
  std::vector<TFile> FReady;           // made by Prepare, for the next files
  size_t FWanted = 0;                  // how many more Prepare makes
  size_t FPlaced = 0;
  bool FFailed = false;
};

// Removes the files of the notes that batches for `folder` left without
// settling them, killed or stopped by the system, and the notes; the notes of
// batches still running are left alone. Before `folder` is looked at.
void RemoveUnsettledFiles(const std::string& folder);

// The whole file; raises "Cannot open file "<path>". <cause>" or
// "Cannot read file "<path>". <cause>".
std::string ReadFile(const std::string& path);

} // namespace ostrel
