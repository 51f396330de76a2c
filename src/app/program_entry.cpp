/*
 * Brings up the runtime and globals, then runs MainWindow's event loop.
 */
#include "program_entry.h"

#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"
#include "windows.h"

int program_entry(int& argc, char** argv) {
    start_runtime(argc, argv);
    construct_globals();
    // destroy_globals runs later, from end_runtime.
    register_exit_routine(destroy_globals);
    load_window(main_window_layout(), false);
    run_message_loop();
    return 0;
}
