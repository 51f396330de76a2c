// Runs the real program's windows and starts a mode-1 recording, then closes the main window
// as a user would: recorder_driver STREAM_URL SAVE_PATH (both UTF-8). Closing the window
// ends this process, so the test that starts it can see what is left behind.

#include "codepage.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "process_control.h"
#include "window_layouts.h"
#include "windows.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const Text url = utf8_to_gbk(argv[1]);
    const Text save_path = utf8_to_gbk(argv[2]);
    start_runtime(argc, argv);
    construct_globals();
    register_exit_routine(destroy_globals);
    load_window(main_window_layout(), false);

    write_control_text(main_window::stream_address_label, url);
    write_control_text(main_window::save_path_box, save_path);
    write_control_property(main_window::mode1_radio, ControlProperty::checked, true);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, false);
    on_download_click();
    wait_pumping(5, 1);
    destroy_window(main_window::number);
    end_runtime(run_message_loop());
}
