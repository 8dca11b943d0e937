#pragma once

// The message hook's message under wxMSW: the Windows message itself, as
// the thread's message loop took it from the queue, before wx sees it.
#include "play/wx/BrowserHost.h"

#include <windows.h>

namespace ostrel {

struct TMessage {
  MSG& Msg;
};

} // namespace ostrel
