#include "browse/wx/Thumbnails.h"

#include "base/Errors.h"
#include "catalog/Entry.h"

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace ostrel {

TThumbnails::TThumbnails() : FCache([this](const std::string& bytes, const std::string& path) { return Decode(bytes, path); }) {}

TThumbnails::~TThumbnails() = default;

void TThumbnails::Watch(const std::string& folder) {
  if (FWatcher || folder.empty() || !wxEventLoopBase::GetActive()) return;
  FFolder = folder;
  FWatcher = std::make_unique<wxFileSystemWatcher>();
  FWatcher->Bind(wxEVT_FSWATCHER, &TThumbnails::FolderChanged, this);
  // Not the reads: the strip's own would come back as changes.
  const int changes = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME | wxFSW_EVENT_MODIFY |
                      wxFSW_EVENT_ATTRIB | wxFSW_EVENT_WARNING | wxFSW_EVENT_ERROR;
  const wxLogNull quiet; // without a watch the statuses are looked at, as before
  FCache.SetWatched(FWatcher->Add(wxFileName::DirName(wxString::FromUTF8(folder)), changes));
}

namespace {

// Only inotify tells of an unmount; other systems' watchers never send the flag.
#ifdef wxHAS_INOTIFY
constexpr int UnmountChange = wxFSW_EVENT_UNMOUNT;
#else
constexpr int UnmountChange = 0;
#endif

} // namespace

void TThumbnails::FolderChanged(wxFileSystemWatcherEvent& event) {
  const int change = event.GetChangeType();
  if (change & (wxFSW_EVENT_WARNING | wxFSW_EVENT_ERROR)) {
    // Changes were lost (an overflow): look at every file again; an error
    // ends the watch.
    if (change & wxFSW_EVENT_ERROR)
      FCache.SetWatched(false);
    else
      FCache.ChangedAll();
    return;
  }
  // The folder itself went away or was unmounted: nothing more will be said.
  if (event.GetPath().GetFullName().empty() || (change & UnmountChange)) {
    FCache.SetWatched(false);
    return;
  }
  FCache.Changed(FFolder + event.GetPath().GetFullName().utf8_string());
  if (change & wxFSW_EVENT_RENAME) FCache.Changed(FFolder + event.GetNewPath().GetFullName().utf8_string());
}

wxBitmap TThumbnails::Decode(const std::string& bytes, const std::string& path) {
  // The file's extension chooses the format, as a cache file name always ends in ".jpg".
  const std::string_view extension = FileExtension(path);
  wxImageHandler* handler =
      extension.size() > 1 ? wxImage::FindHandler(wxString::FromUTF8(extension.substr(1).data(), extension.size() - 1), wxBITMAP_TYPE_ANY)
                           : nullptr;
  if (!handler) throw EOstrelError("Unknown picture file extension (" + std::string(extension) + ")");
  wxImage image;
  {
    const wxLogNull quiet; // the error box reports it, not a log window
    wxMemoryInputStream in(bytes.data(), bytes.size());
    image.LoadFile(in, handler->GetType());
  }
  if (!image.IsOk())
    throw EOstrelError("Cannot read picture \"" + path + "\". Not a valid " + handler->GetName().utf8_string());
  FWidest = std::max(FWidest, image.GetWidth());
  return wxBitmap(image);
}

void TThumbnails::RaiseFailures() {
  const std::vector<std::string> failures = FCache.TakeFailures();
  if (failures.empty()) return;
  std::string message = failures.front();
  for (size_t i = 1; i < failures.size(); ++i) message += "\n" + failures[i];
  throw EOstrelError(message);
}

} // namespace ostrel
