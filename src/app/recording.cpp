#include "recording.h"

#include <string>
#include <string_view>

#include "command_quoting.h"
#include "console_pipe.h"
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
#include "text_slicing.h"
#include "window_layouts.h"

namespace {

Text start_caption() {
    return text_literal("开始下载");
}

}  // namespace

Text ffmpeg_template(StreamInput input) {
    // A fragmented MP4 stays playable however ffmpeg ends (a full disk, a kill, a power
    // cut), and the read time-out and reload limit end a recording whose stream has died
    // instead of holding it without end. Without persistent connections, a request that
    // timed out is not tried again on a new connection, which would double the wait. The
    // HLS reader's options are its own: any other input refuses them.
    if (input == StreamInput::hls) {
        return text_literal(R"("EXE" -y -rw_timeout 15000000 -m3u8_hold_counters 20 )"
                            R"(-http_persistent 0 -i "URL" -c copy -f mp4 )"
                            R"(-movflags +frag_keyframe+empty_moov+default_base_moof )"
                            R"(-bsf:a aac_adtstoasc file:"OUT")");
    }
    return text_literal(R"("EXE" -y -rw_timeout 15000000 -i "URL" -c copy -f mp4 )"
                        R"(-movflags +frag_keyframe+empty_moov+default_base_moof )"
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
    start_download();
}

void stop_download_thread() {
    stop_download();
}

void preview_thread() {
    start_preview();
}

void start_download() {
    if (read_control_checked(main_window::mode1_radio)) {
        const Text exe = resolve_program(text_literal("ffmpeg.exe"));
        const Text url = read_control_text(main_window::stream_address_label);
        const Text out = read_control_text(main_window::save_path_box);
        const Text command = ffmpeg_command(exe, url, out);
        // A copy of the shared pointer: the console stays whole while this line goes out.
        if (const std::shared_ptr<ConsolePipe> console = main_console) {
            static_cast<void>(console->write_line(command));
        }
    }
    if (read_control_checked(main_window::mode2_radio)) {
        const Text exe = resolve_program(text_literal("tamsolts.dll"));
        const Text mulu =
            text_before(directory_of(read_control_text(main_window::save_path_box)), Text("/"), -1);
        const Text name = file_name_of(read_control_text(main_window::save_path_box));
        const Text url = read_control_text(main_window::stream_address_label);
        const Text command = stream_tool_command(exe, url, mulu, name);
        const Text batch_file = run_directory() + Text("/1.bat");
        // A batch file left from an earlier start would record over that start's file.
        if (!write_file(batch_file, to_bytes(command))) {
            message_box(text_literal("无法写入批处理文件，下载未开始：\n") + batch_file +
                            text_literal("\n请确认程序所在目录可写且磁盘未满。"),
                        48);
            return;
        }
        wait_pumping(100);
        // Quoted, so that a program directory with a blank in its name still runs.
        run_program(Text("\"") + quote_for_command_line(batch_file) + Text("\""), 2);
    }
}

void stop_download() {
    if (read_control_checked(main_window::mode1_radio)) {
        if (const std::shared_ptr<ConsolePipe> console = main_console) {
            static_cast<void>(console->write_line(Text("q")));
        }
    }
    if (read_control_checked(main_window::mode2_radio)) {
        kill_process_by_name(text_literal("tamsolts.dll"));
    }
}

void start_preview() {
    const Text exe = resolve_program(text_literal("mpv.exe"));
    const Text url = read_control_text(main_window::stream_address_label);
    run_program(preview_command(exe, url), 2);
}
