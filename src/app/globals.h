#pragma once

#include <atomic>
#include <memory>

#include "gui_runtime.h"
#include "text.h"

class ConsolePipe;

// The program's only three globals; all of them are used on the UI thread, except that
// main_console is shared as its class describes.

/// The hidden console. Each console reader thread keeps a copy of this pointer, so the
/// object lives while its reader may use it, whatever destroy_globals does. Atomic: a
/// recording that finds the console gone puts a new one in its place (running_console).
extern std::atomic<std::shared_ptr<ConsolePipe>> main_console;
/// The console reader thread's id, stored when it starts; never read.
extern ThreadHandle console_reader_handle;
/// The message that show_prompt hands to PromptWindow.
extern Text prompt_message;

/// Creates main_console as a new, unstarted console.
void construct_globals();
/// The program's end routine: releases the globals' memory; ends no process and closes
/// no pipe that a running thread still uses.
void destroy_globals();
