#include "recording.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_quoting.h"
#include "console_pipe.h"
#include "console_reader.h"
#include "controls.h"
#include "file_system.h"
#include "globals.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "path_routines.h"
#include "process_command_line.h"
#include "process_control.h"
#include "process_directories.h"
#include "process_launch.h"
#include "process_list.h"
#include "text_slicing.h"
#include "window_layouts.h"

namespace {

Text start_caption() {
    return text_literal("开始下载");
}

}  // namespace

Text ffmpeg_template(StreamInput input) {
    // A fragmented MP4 stays playable however ffmpeg ends (a full disk, a kill, a power
    // cut); each fragment goes to the file as it completes, so an end loses at most the
    // fragment being written, not a whole output buffer. The read time-out and reload limit end a
    // recording whose stream has died instead of holding it without end. Without persistent
    // connections, a request that timed out is not tried again on a new connection, which would
    // double the wait. The HLS reader's options are its own: any other input refuses them.
    if (input == StreamInput::hls) {
        return text_literal(
            R"("EXE" -y -rw_timeout 15000000 -m3u8_hold_counters 20 )"
            R"(-http_persistent 0 -i "URL" -c copy -f mp4 )"
            R"(-movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 )"
            R"(-bsf:a aac_adtstoasc file:"OUT")");
    }
    return text_literal(R"("EXE" -y -rw_timeout 15000000 -i "URL" -c copy -f mp4 )"
                        R"(-movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 )"
                        R"(-bsf:a aac_adtstoasc file:"OUT")");
}

StreamInput stream_input_of(const Text& url) {
    const std::string& address = url.bytes();
    const std::string path = address.substr(0, address.find_first_of("?#"));
    constexpr std::string_view extension = ".m3u8";
    return path.size() >= extension.size() &&
                   to_lower(Text(path.substr(path.size() - extension.size()))) ==
                       Text(std::string(extension))
               ? StreamInput::hls
               : StreamInput::other;
}

Text stream_tool_template() {
    return text_literal(R"("EXE" "URL" --workDir "MULU" --saveName "NAME" --enableDelAfterDone)");
}

Text preview_template() {
    // mpv takes an option's value only after "=": "--title value" is a fatal error to it.
    // "--" ends its options, so that an address from outside is never read as one.
    return text_literal(R"("EXE" --title="直播预览" --window-scale=0.6 -- "URL")");
}

Text replace_placeholders(const Text& template_text, std::initializer_list<Placeholder> pairs) {
    const std::string& s = template_text.bytes();
    std::string result;
    std::size_t i = 0;
    while (i < s.size()) {
        const Placeholder* found = nullptr;
        for (const Placeholder& pair : pairs) {
            if (!pair.name.empty() && s.compare(i, pair.name.size(), pair.name.bytes()) == 0) {
                found = &pair;
                break;
            }
        }
        if (found != nullptr) {
            result += found->value.bytes();
            i += found->name.size();
        } else {
            const std::size_t size = char_size_at(s, i);
            result.append(s, i, size);
            i += size;
        }
    }
    return Text(result);
}

// Every value goes inside the double quotes that its template puts around it, escaped for
// the interpreter that reads the line: the shell for the console and "1.bat", the
// platform's argument splitter for the preview. So an address or a save path from outside
// always stays exactly one argument.

Text ffmpeg_command(const Text& exe, const Text& url, const Text& out) {
    return replace_placeholders(ffmpeg_template(stream_input_of(url)),
                                {{Text("EXE"), quote_for_shell(exe)},
                                 {Text("URL"), quote_for_shell(url)},
                                 {Text("OUT"), quote_for_shell(out)}});
}

Text stream_tool_command(const Text& exe, const Text& url, const Text& mulu, const Text& name) {
    return replace_placeholders(stream_tool_template(), {{Text("EXE"), quote_for_shell(exe)},
                                                         {Text("URL"), quote_for_shell(url)},
                                                         {Text("MULU"), quote_for_shell(mulu)},
                                                         {Text("NAME"), quote_for_shell(name)}});
}

Text preview_command(const Text& exe, const Text& url) {
    return replace_placeholders(preview_template(), {{Text("EXE"), quote_for_command_line(exe)},
                                                     {Text("URL"), quote_for_command_line(url)}});
}

void on_download_click() {
    const PropertyValue caption =
        read_control_property(main_window::download_button, ControlProperty::caption);
    const Text* caption_text = std::get_if<Text>(&caption);
    if (caption_text != nullptr && *caption_text == start_caption()) {
        start_thread(download_thread);
        write_control_property(main_window::download_button, ControlProperty::caption,
                               text_literal("停止下载"));
    } else {
        start_thread(stop_download_thread);
        write_control_property(main_window::download_button, ControlProperty::caption,
                               start_caption());
    }
}

void on_preview_click() {
    start_thread(preview_thread);
}

void download_thread() {
    // A start that ran nothing leaves nothing to stop: the next click starts again.
    if (!start_download()) {
        write_control_property(main_window::download_button, ControlProperty::caption,
                               start_caption());
        return;
    }
    // A stop clicked while this start was under way found nothing running yet: what this
    // start began is that stop's to end.
    const PropertyValue caption =
        read_control_property(main_window::download_button, ControlProperty::caption);
    if (const Text* text = std::get_if<Text>(&caption);
        text != nullptr && *text == start_caption()) {
        stop_download();
    }
}

void stop_download_thread() {
    stop_download();
}

void preview_thread() {
    start_preview();
}

namespace {

using namespace std::chrono_literals;

/// How long ffmpeg has to answer its quit key before the console stops it: it reads no
/// key while it opens its input or waits on a stream that has stopped answering.
constexpr auto quit_key_grace = 5s;
/// How long a start waits for another start (of this or another instance of the program)
/// to have its tool running from "1.bat", and then for its own.
constexpr auto batch_start_limit = 10s;
/// How long a start waits for the console to run the command it was given.
constexpr auto console_start_limit = 2s;

void tell_user(const char* utf8_message) {
    message_box(text_literal(utf8_message), 48);
}

/// A command longer than the system runs would fail to start without a word.
void tell_too_long() {
    tell_user("下载地址或保存路径太长，命令超出了系统的长度限制，下载未开始。");
}

/// Mode 1: the ffmpeg command into the hidden console. Never into a console whose command
/// still runs, which would take the line as keys.
bool start_in_console(const Text& out) {
    const std::shared_ptr<ConsolePipe> console = running_console();
    if (!console) {
        tell_user("无法启动隐藏控制台（cmd.exe），下载未开始。");
        return false;
    }
    if (console->running_command() != 0) {
        tell_user("上一次下载仍在结束中，下载未开始。请稍候再试。");
        return false;
    }
    const Text exe = resolve_program(text_literal("ffmpeg.exe"));
    const Text url = read_control_text(main_window::stream_address_label);
    const Text command = ffmpeg_command(exe, url, out);
    if (!fits_one_shell_command(command)) {
        tell_too_long();
        return false;
    }
    if (!console->write_line(command)) {
        tell_user("无法把命令写入隐藏控制台，下载未开始。");
        return false;
    }
    // Once the command runs, a stop finds it (one that came earlier is handled by the
    // download thread).
    const auto deadline = std::chrono::steady_clock::now() + console_start_limit;
    while (console->running_command() == 0 && std::chrono::steady_clock::now() < deadline) {
        wait_pumping(20);
    }
    return true;
}

/// Mode 2: the stream tool's command into "1.bat" in the program's directory, then the
/// batch file run in a console window of its own.
bool start_from_batch_file(const Text& save_path) {
    const Text exe = resolve_program(text_literal("tamsolts.dll"));
    const Text mulu = text_before(directory_of(save_path), Text("/"), -1);
    const Text name = file_name_of(save_path);
    const Text url = read_control_text(main_window::stream_address_label);
    const Text command = stream_tool_command(exe, url, mulu, name);
    if (!fits_one_shell_command(command)) {
        tell_too_long();
        return false;
    }
    const Text batch_file = run_directory() + Text("/1.bat");
    // Every instance of the program writes this one "1.bat": while the lock is held, no
    // other start changes it before the tool it names has started from it.
    const DirectoryLock lock(run_directory(), batch_start_limit);
    // A batch file left from an earlier start would record over that start's file.
    if (!write_file(batch_file, to_bytes(command))) {
        message_box(text_literal("无法写入批处理文件，下载未开始：\n") + batch_file +
                        text_literal("\n请确认程序所在目录可写且磁盘未满。"),
                    48);
        return false;
    }
    wait_pumping(100);
    // Quoted, so that a program directory with a blank in its name still runs.
    const int started =
        start_program(Text("\"") + quote_for_command_line(batch_file) + Text("\""), 2);
    if (started == 0) {
        tell_user("无法运行批处理文件 1.bat，下载未开始。");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + batch_start_limit;
    const auto batch_runner = static_cast<std::uint32_t>(started);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<ProcessEntry> processes = list_processes();
        if (!descendants_named(batch_runner, text_literal("tamsolts.dll"), processes).empty() ||
            std::ranges::none_of(processes, [batch_runner](const ProcessEntry& process) {
                return process.id == batch_runner;
            })) {
            break;  // its tool runs, or the batch has ended already: it has read its file
        }
        wait_pumping(50);
    }
    return true;
}

/// Stops the command that runs in the console: the quit key first, the console's own
/// stop when that has not ended it a few seconds later.
void stop_in_console() {
    const std::shared_ptr<ConsolePipe> console = main_console.load();
    const int command = console ? console->running_command() : 0;
    if (command == 0) {
        return;  // a "q" now would be run as a command
    }
    static_cast<void>(console->write_line(Text("q")));
    const auto deadline = std::chrono::steady_clock::now() + quit_key_grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (console->running_command() != command) {
            return;
        }
        wait_pumping(250);
    }
    console->interrupt_command(command);
}

}  // namespace

bool start_download() {
    const bool mode1 = read_control_checked(main_window::mode1_radio);
    const bool mode2 = read_control_checked(main_window::mode2_radio);
    if (!mode1 && !mode2) {
        return false;
    }
    const std::optional<Text> save_path = read_control_text_exact(main_window::save_path_box);
    if (!save_path) {
        tell_user(
            "保存路径中有无法以代码页 936 表示的字符，下载未开始。\n"
            "请换一个只含中文、英文字母、数字和常用符号的文件名。");
        return false;
    }
    bool started = false;
    if (mode1) {
        started = start_in_console(*save_path);
    }
    if (mode2) {
        started = start_from_batch_file(*save_path) || started;
    }
    return started;
}

void stop_download() {
    // Whatever the radios say now: the recording that runs is stopped, in its own way.
    stop_in_console();
    // No start of another instance is between writing "1.bat" and its tool starting.
    const DirectoryLock lock(run_directory(), batch_start_limit);
    terminate_own_processes(text_literal("tamsolts.dll"));
}

void start_preview() {
    const Text exe = resolve_program(text_literal("mpv.exe"));
    const Text url = read_control_text(main_window::stream_address_label);
    run_program(preview_command(exe, url), 2);
}
