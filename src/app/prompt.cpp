/*
 * show_prompt parks the message in prompt_message before loading the modal window;
 * on_prompt_created copies it into the label when that window is created.
 */
#include "prompt.h"

#include "controls.h"
#include "globals.h"
#include "handlers.h"
#include "window_layouts.h"
#include "windows.h"

void show_prompt(const Text& message) {
    prompt_message = message;
    load_window(prompt_window_layout(), true);
}

void on_prompt_created() {
    write_control_text(prompt_window::message_label, prompt_message);
}

void on_prompt_ok() {
    destroy_window(prompt_window::number);
}

void on_statement_menu() {
    show_prompt(text_literal("请勿用于非法用途！否则后果自负"));
}
