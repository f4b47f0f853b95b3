#pragma once

// The CLAP gui and timer-support extensions of the instance (editor_host.h does the work).

#include <clap/clap.h>

namespace mirzobaltek {

extern const clap_plugin_gui_t kGuiExt;
extern const clap_plugin_timer_support_t kTimerExt;

} // namespace mirzobaltek
