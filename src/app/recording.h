#pragma once

#include <initializer_list>

#include "text.h"

// Recording, stop and preview. on_download_click and on_preview_click are in handlers.h.

/// One placeholder of a command template and the text that replaces it.
struct Placeholder {
    Text name;
    Text value;
};

/// What ffmpeg reads a stream address as: its HLS reader takes options that any other
/// input refuses.
enum class StreamInput { hls, other };

/// The ffmpeg command of mode 1, run in the hidden console, for an input of that kind.
Text ffmpeg_template(StreamInput input);
/// StreamInput::hls when the address's path (before any "?" or "#") ends in ".m3u8", in
/// any letter case, as an HLS playlist's does.
StreamInput stream_input_of(const Text& url);
/// The segmented-stream tool's command of mode 2, written into "1.bat".
Text stream_tool_template();
/// The mpv command of the preview.
Text preview_template();

/// `template_text` with every occurrence of each placeholder replaced by its value, in
/// one pass from left to right: a value put in is never searched again, and where two
/// placeholders start at the same place the earlier pair wins. Exact, case-sensitive
/// comparison; double-byte characters are stepped over whole; empty names are skipped.
Text replace_placeholders(const Text& template_text, std::initializer_list<Placeholder> pairs);

/// The mode-1 command line for the console: the ffmpeg_template() for `url`'s kind of
/// input, with each value escaped for the shell.
Text ffmpeg_command(const Text& exe, const Text& url, const Text& out);
/// The mode-2 command line for "1.bat": stream_tool_template() with each value escaped
/// for the shell.
Text stream_tool_command(const Text& exe, const Text& url, const Text& mulu, const Text& name);
/// The preview's command line: preview_template() with each value escaped for the
/// platform's argument splitter.
Text preview_command(const Text& exe, const Text& url);

/// Thread entries; each runs the routine of the same name below. A download thread whose
/// start ran nothing puts the caption back to "开始下载".
void download_thread();
void stop_download_thread();
void preview_thread();

/// Starts recording in the mode(s) checked now: mode 1 writes the ffmpeg command into the
/// console, mode 2 writes "1.bat" into the program's directory and runs it. When nothing
/// can start (no mode checked, a save path with a letter that has no code page 936 form, a
/// console whose last command still runs, a "1.bat" that cannot be written whole), nothing
/// runs, a message box says why (unless no mode was checked), and the result is false.
bool start_download();
/// Stops the recording this program runs, in the mode it was started in: "q" into the
/// console while its command runs, and the console's own stop for a command that still
/// runs a few seconds later (mode 1); the "tamsolts.dll" processes this program started,
/// and no other instance's (mode 2).
void stop_download();
/// Runs mpv on the stream address, without waiting.
void start_preview();
