#include "console_reader.h"

#include <chrono>
#include <memory>
#include <thread>

#include "console_pipe.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "window_layouts.h"

void on_main_window_created() {
    const std::shared_ptr<ConsolePipe> console = main_console.load();
    console->start(text_literal("cmd.exe"));
    console_reader_handle = start_thread([console] { console_reader_thread(console); }, true);
}

std::shared_ptr<ConsolePipe> running_console() {
    std::shared_ptr<ConsolePipe> console = main_console.load();
    if (!console || (console->has_started() && console->is_running())) {
        return console;
    }
    auto fresh = std::make_shared<ConsolePipe>();
    if (!fresh->start(text_literal("cmd.exe"))) {
        return nullptr;
    }
    // Another worker may have put a new console in place first: that one is used, and
    // this one ends with its input as it goes.
    if (!main_console.compare_exchange_strong(console, fresh)) {
        return console;
    }
    start_thread([fresh] { console_reader_thread(fresh); });
    return fresh;
}

void console_reader_thread(const std::shared_ptr<ConsolePipe>& console) {
    if (console) {
        console_reader(*console);
    }
}

void console_reader(const ConsolePipe& console) {
    Text held_back;
    while (console.is_running()) {
        // Everything that waits is taken before the pause. One pipe buffer per pause would
        // cap the console at about 128 KiB/s: a child printing faster would block on its
        // output, and a blocked ffmpeg stops reading the live stream.
        do {
            const Text text = whole_characters(held_back, console.read_all_text());
            if (!text.empty()) {
                append_edit_text(main_window::monitor_box, text);
            }
        } while (console.available() > 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

Text whole_characters(Text& held_back, const Text& incoming) {
    Text text = held_back + incoming;
    held_back = Text();
    if (ends_inside_character(text)) {
        held_back = text_right(text, 1);
        text = text_left(text, text_length(text) - 1);
    }
    return text;
}
