#include "globals.h"

#include "console_pipe.h"

std::atomic<std::shared_ptr<ConsolePipe>> main_console;
ThreadHandle console_reader_handle = 0;
Text prompt_message;

void construct_globals() {
    main_console.store(std::make_shared<ConsolePipe>());
}

void destroy_globals() {
    prompt_message = Text();
    // Only this share goes: a console reader still running keeps its own, so the console
    // stays intact for it until it ends.
    main_console.store(nullptr);
}
