#include "bench/FirstFrame.h"

#include <gtk/gtk.h>
#include <memory>
#include <wx/window.h>

namespace {

struct TFirstFrame {
  std::function<void()> Painted;
  bool Begun = false;
};

// After the frame's paint phase: the toolkit has drawn the whole window.
void AfterPaint(GdkFrameClock* clock, gpointer data) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(AfterPaint), data);
  const std::unique_ptr<std::shared_ptr<TFirstFrame>> frame(static_cast<std::shared_ptr<TFirstFrame>*>(data));
  (*frame)->Painted();
}

} // namespace

void OnFirstFrame(wxWindow& window, std::function<void()> painted) {
  auto frame = std::make_shared<TFirstFrame>();
  frame->Painted = std::move(painted);
  // The window's later paints still come here, and find the frame begun.
  window.Bind(wxEVT_PAINT, [&window, frame](wxPaintEvent& event) {
    event.Skip();
    if (frame->Begun) return;
    frame->Begun = true;
    // The clock's paint phase runs now; its end comes before the next frame.
    g_signal_connect(gtk_widget_get_frame_clock(window.GetHandle()), "after-paint", G_CALLBACK(AfterPaint),
                     new std::shared_ptr<TFirstFrame>(frame));
  });
}
