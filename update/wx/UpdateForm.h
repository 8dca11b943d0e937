#pragma once

#include "update/ProgressScale.h"
#include "update/Updater.h"

#include <cstdint>
#include <wx/frame.h>

class wxGauge;

namespace ostrel {

// Shows the download of a new version; open only while it downloads. The
// bar follows the bytes, and pending messages are processed at each step so
// that the window repaints while start-up blocks the loop.
class TUpdateForm : public wxFrame {
public:
  explicit TUpdateForm(wxWindow* parent);
  ~TUpdateForm() override;

  void WorkBegin(std::int64_t expected);
  void Work(std::int64_t received);

  wxGauge* ProgressBar;

private:
  TProgressScale FScale;
};

extern TUpdateForm* UpdateForm;

// The update steps' view: it opens the one update window when an update is
// due and closes it, and is its only owner. The window cannot be the view
// itself, as it exists only while the download runs.
class TUpdateWindow : public IUpdateView {
public:
  explicit TUpdateWindow(wxWindow* parent) : FParent(parent) {}
  ~TUpdateWindow() override { DeleteForm(); }
  TUpdateWindow(const TUpdateWindow&) = delete;
  TUpdateWindow& operator=(const TUpdateWindow&) = delete;

  void OpenUpdateWindow() override;
  void DownloadBegins(std::int64_t expected) override;
  void DownloadProgress(std::int64_t received) override;
  void CloseUpdateWindow() override;

private:
  void DeleteForm();

  wxWindow* FParent;
  TUpdateForm* FForm = nullptr;
};

} // namespace ostrel
