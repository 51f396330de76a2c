#pragma once

// on_main_window_created (declared in handlers.h) starts the console and this reader.

/// Thread entry of the console reader: runs console_reader.
void console_reader_thread();
/// While the console runs: appends everything it has printed to the monitor box, a piece
/// per read, until nothing waits; then pauses 500 ms.
/// Holds its own share of main_console for as long as it runs.
void console_reader();
