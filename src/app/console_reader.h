#pragma once

#include <memory>

#include "text.h"

class ConsolePipe;

// on_main_window_created (declared in handlers.h) starts the console and this reader.

/// main_console when its console host runs. When it has ended (killed, or never started), a
/// new console started in its place, with a reader of its own; null when none can start.
std::shared_ptr<ConsolePipe> running_console();

/// Thread entry of the console reader: runs console_reader on `console`, a share of
/// main_console taken when the thread was started, so that nothing that resets the global
/// later can free the console under the reader.
void console_reader_thread(const std::shared_ptr<ConsolePipe>& console);
/// While the console runs: appends everything it has printed to the monitor box, a piece
/// per read, until nothing waits; then pauses 500 ms.
void console_reader(const ConsolePipe& console);
/// `held_back` followed by `incoming`, less a last byte that opens a double-byte character
/// whose second byte has not arrived yet: that byte is left in `held_back` for the next
/// piece, so the monitor box never shows a character in two broken halves.
Text whole_characters(Text& held_back, const Text& incoming);
