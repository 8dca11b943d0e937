#include "browse/wx/Thumbnails.h"

#include "base/Errors.h"
#include "catalog/Entry.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace ostrel {

TThumbnails::TThumbnails() : FCache([this](const std::string& bytes, const std::string& path) { return Decode(bytes, path); }) {}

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
