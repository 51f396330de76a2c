#pragma once

#include "text.h"

// on_main_window_created (declared in handlers.h) starts the console and this reader.

/// Thread entry of the console reader: runs console_reader.
void console_reader_thread();
/// While the console runs: appends everything it has printed to the monitor box, a piece
/// per read, until nothing waits; then pauses 500 ms.
/// Holds its own share of main_console for as long as it runs.
void console_reader();
/// `held_back` followed by `incoming`, less a last byte that opens a double-byte character
/// whose second byte has not arrived yet: that byte is left in `held_back` for the next
/// piece, so the monitor box never shows a character in two broken halves.
Text whole_characters(Text& held_back, const Text& incoming);
