#include "controls.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "process_list.h"
#include "window_layouts.h"

void on_address_label_right_click(std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*keys*/) {
    set_clipboard_text(read_control_text(main_window::stream_address_label));
}

void on_main_window_closing() {
    // The program ends its own process, never another one that shares its file name. The
    // hidden console is not ended: it sees its input close and stops by itself.
    end_own_process(0);
}
