#include "command_quoting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "codepage.h"
#include "console_pipe.h"
#include "file_system.h"
#include "hostile_text.h"
#include "process_command_line.h"
#include "process_launch.h"
#include "recording.h"

namespace {

using namespace std::chrono_literals;

/// Values that an outside service or a user could put into a command line, in code page 936.
const std::vector<Text>& hostile_values() {
    static const std::vector<Text> values = [] {
        std::vector<Text> gbk;
        for (const char* utf8 : {
                 "",
                 "http://127.0.0.1/live.m3u8?a=1&b=2",
                 R"(quote " in the middle)",
                 R"(x" ; touch pwned ; ")",
                 "$(touch pwned) ${HOME} $HOME",
                 "`touch pwned`",
                 "a;b&c|d>e<f",
                 "ends with backslash\\",
                 R"(backslash before quote\")",
                 "'single' quotes",
                 "line\nfeed and\r\ncr lf and a lone \r cr",
                 "/home/直播 录像/今晚 第1场.mp4",
                 "\xE6\x98\x9E\xE4\xB9\xA3",  // 昞乣: GBK second bytes look like \ and `
                 "%PATH% !x! ^",
                 "--option-like",
             }) {
            gbk.push_back(utf8_to_gbk(utf8));
        }
        // Bytes that the decoder reads as a character of their own: "€" (0x80), and a lead
        // byte before a byte that cannot be a second byte, which reads as "?".
        for (const char* raw : {
                 "\x80\"; touch pwned; : \x80\"",
                 "http://h/\x80$(touch pwned)a.m3u8",
                 "\x80`touch pwned`\x80\\",
                 "\x81\"; touch pwned; : \x81\"",
                 "\xFE$(touch pwned)",
                 "\xA1\ntouch pwned\n",
                 "\xFF\"; touch pwned; : \"",
                 "ends in a lead byte\x81",
             }) {
            gbk.emplace_back(raw);
        }
        return gbk;
    }();
    return values;
}

/// A fake program that records its arguments, NUL-separated, into "<itself>.args".
class ArgumentRecorder {
  public:
    ArgumentRecorder()
        : directory_(std::filesystem::temp_directory_path() /
                     ("lr quoting 引号 " + std::to_string(getpid()))) {
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        program_ = (directory_ / "record args").string();
        std::ofstream(program_) << "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                                   "mv \"$0.tmp\" \"$0.args\"\n";
        chmod(program_.c_str(), 0755);
    }
    ~ArgumentRecorder() { std::filesystem::remove_all(directory_); }
    ArgumentRecorder(const ArgumentRecorder&) = delete;
    ArgumentRecorder& operator=(const ArgumentRecorder&) = delete;

    [[nodiscard]] Text program() const { return utf8_to_gbk(program_); }
    [[nodiscard]] std::string directory() const { return directory_.string(); }

    /// The arguments of the next run (UTF-8), waiting up to five seconds for it.
    [[nodiscard]] std::vector<std::string> take_arguments() const {
        const std::string file = program_ + ".args";
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        std::ifstream in(file, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        std::filesystem::remove(file);
        std::vector<std::string> arguments;
        std::size_t start = 0;
        std::size_t zero = 0;
        while ((zero = content.find('\0', start)) != std::string::npos) {
            arguments.push_back(content.substr(start, zero - start));
            start = zero + 1;
        }
        return arguments;
    }

  private:
    std::filesystem::path directory_;
    std::string program_;
};

/// Waits until the console shows its prompt again: a line written before that would go to
/// the command still running.
void wait_for_prompt(const ConsolePipe& console) {
    std::string output;
    for (int i = 0; i < 500 && (output.empty() || output.back() != '>'); ++i) {
        output += console.read_all().str();
        std::this_thread::sleep_for(10ms);
    }
}

TEST(CommandQuoting, TheConsoleRunsEachValueAsExactlyOneArgument) {
    std::filesystem::remove("pwned");
    ArgumentRecorder recorder;
    ConsolePipe console;
    ASSERT_TRUE(console.start(text_literal("cmd.exe")));
    wait_for_prompt(console);
    for (const Text& value : hostile_values()) {
        ASSERT_TRUE(console.write_line(ffmpeg_command(recorder.program(), value, value)));
        // What the shell hands over is the value as the console host decodes it.
        const std::string decoded = gbk_to_utf8(value);
        std::vector<std::string> expected = {"-y", "-rw_timeout", "15000000"};
        if (stream_input_of(value) == StreamInput::hls) {
            expected.insert(expected.end(), {"-m3u8_hold_counters", "20", "-http_persistent", "0"});
        }
        expected.insert(expected.end(),
                        {"-i", decoded, "-c", "copy", "-f", "mp4", "-movflags",
                         "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
                         "-bsf:a", "aac_adtstoasc", "file:" + decoded});
        EXPECT_EQ(recorder.take_arguments(), expected) << testing::PrintToString(value);
        wait_for_prompt(console);
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    console.close();
}

TEST(CommandQuoting, TheBatchFileRunsEachValueAsExactlyOneArgument) {
    std::filesystem::remove("pwned");
    ArgumentRecorder recorder;
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    ASSERT_EQ(unsetenv("WAYLAND_DISPLAY"), 0);
    const Text batch = utf8_to_gbk(recorder.directory() + "/1.bat");
    for (const Text& value : hostile_values()) {
        ASSERT_TRUE(write_file(
            batch, to_bytes(stream_tool_command(recorder.program(), value, value, value))));
        ASSERT_TRUE(run_program(Text("\"") + quote_for_command_line(batch) + Text("\""), 2));
        const std::string decoded = gbk_to_utf8(value);
        const std::vector<std::string> expected = {
            decoded, "--workDir", decoded, "--saveName", decoded, "--enableDelAfterDone"};
        EXPECT_EQ(recorder.take_arguments(), expected) << testing::PrintToString(value);
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

/// A shell line that prints, between "[n:" and ":n]", each value as the shell received it
/// followed by a zero byte, in hexadecimal so that the console passes it unchanged.
Text printing_line(int n, const std::vector<Text>& values) {
    std::string line = "printf '[%s:' " + std::to_string(n) + R"(; printf '%s\000')";
    for (const Text& value : values) {
        line += " \"" + quote_for_shell(value).bytes() + "\"";
    }
    return Text(line + " | od -An -tx1 -v; printf ':%s]' " + std::to_string(n));
}

/// The values that printing_line(n, ...) printed into `output`; empty when its end marker
/// is missing.
std::vector<std::string> printed_values(const std::string& output, int n) {
    const std::string begin = "[" + std::to_string(n) + ":";
    const std::string end = ":" + std::to_string(n) + "]";
    const std::size_t last = output.find(end);
    const std::size_t first = output.rfind(begin, last);
    if (last == std::string::npos || first == std::string::npos) {
        return {};
    }
    std::istringstream hex(output.substr(first + begin.size(), last - first - begin.size()));
    std::vector<std::string> values(1);
    unsigned int byte = 0;
    while (hex >> std::hex >> byte) {
        if (byte == 0) {
            values.emplace_back();
        } else {
            values.back() += static_cast<char>(byte);
        }
    }
    values.pop_back();  // after the last zero byte
    return values;
}

TEST(CommandQuoting, TheShellReadsRandomValuesExactlyAsTheConsoleHostDecodesThem) {
    const unsigned int seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Text> values = random_hostile_texts(seed, 400);
    constexpr std::size_t group_size = 20;
    std::vector<std::vector<Text>> groups;
    for (std::size_t i = 0; i < values.size(); i += group_size) {
        groups.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                            values.begin() + static_cast<std::ptrdiff_t>(i + group_size));
    }
    const auto check = [&groups](const std::string& output, const char* reader) {
        for (std::size_t n = 0; n < groups.size(); ++n) {
            std::vector<std::string> expected;
            for (const Text& value : groups[n]) {
                expected.push_back(gbk_to_utf8(value));
            }
            EXPECT_EQ(printed_values(output, static_cast<int>(n)), expected)
                << reader << ", values " << testing::PrintToString(groups[n]);
        }
    };

    // The console, as mode 1 uses it: one line at a time, each after the prompt.
    ConsolePipe console;
    ASSERT_TRUE(console.start(text_literal("cmd.exe")));
    wait_for_prompt(console);
    std::string output;
    for (std::size_t n = 0; n < groups.size(); ++n) {
        ASSERT_TRUE(console.write_line(printing_line(static_cast<int>(n), groups[n])));
        const std::string end = ":" + std::to_string(n) + "]";
        for (int i = 0; i < 1000; ++i) {
            output += console.read_all().str();
            const std::size_t found = output.find(end);
            if (found != std::string::npos && output.back() == '>') {
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    console.close();
    check(output, "console");

    // A batch file, as mode 2 runs "1.bat", here with one line per group.
    const std::filesystem::path batch = std::filesystem::temp_directory_path() /
                                        ("lr_quoting_" + std::to_string(getpid()) + ".bat");
    std::string content;
    for (std::size_t n = 0; n < groups.size(); ++n) {
        content += printing_line(static_cast<int>(n), groups[n]).bytes() + "\r\n";
    }
    ASSERT_TRUE(write_file(utf8_to_gbk(batch.string()), Bytes(content)));
    PipeRecord printed;
    ASSERT_TRUE(create_pipe(printed));
    ChildProcess host;
    ASSERT_TRUE(host.start(text_literal("cmd.exe /c \"") + utf8_to_gbk(batch.string()) + Text("\""),
                           Text(), StartupInfo{0, -1, printed.write_end.descriptor(), -1}));
    printed.write_end.close();
    output.clear();
    for (int i = 0; i < 2000; ++i) {
        const std::string chunk = printed.read_end.read(65536).str();
        output += chunk;
        if (chunk.empty() && !host.is_running()) {
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    output += printed.read_end.read(1 << 20).str();
    std::filesystem::remove(batch);
    check(output, "batch file");
}

TEST(CommandQuoting, TheArgumentSplitterReadsEachPreviewValueAsOneArgument) {
    for (const Text& value : hostile_values()) {
        const Text exe = text_literal(R"(/opt/a "b"\mpv)");
        const TextList arguments = split_command_line(preview_command(exe, value));
        ASSERT_EQ(arguments.count(), 5) << testing::PrintToString(value);
        EXPECT_EQ(arguments.at(1), exe);
        EXPECT_EQ(arguments.at(2), text_literal("--title=直播预览"));
        EXPECT_EQ(arguments.at(3), Text("--window-scale=0.6"));
        // mpv's end of options: an address like "--log-file=..." stays an address.
        EXPECT_EQ(arguments.at(4), Text("--"));
        EXPECT_EQ(gbk_to_utf8(arguments.at(5)), gbk_to_utf8(value))
            << testing::PrintToString(value);
    }
}

TEST(CommandQuoting, MpvPlaysAnAddressThatLooksLikeAnOptionInsteadOfObeyingIt) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("lr_mpv_" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(log);
    ChildProcess mpv;
    ASSERT_TRUE(mpv.start(preview_command(resolve_program(text_literal("mpv.exe")),
                                          utf8_to_gbk("--log-file=" + log.string())),
                          Text(), StartupInfo{}));
    // mpv cannot open that "file" and ends; obeyed, the option would have made the log.
    for (int i = 0; i < 600 && mpv.is_running(); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(mpv.is_running());
    EXPECT_FALSE(std::filesystem::exists(log));
    std::filesystem::remove(log);
}

TEST(ReplacePlaceholders, ReplacesEveryPlaceholderInOnePass) {
    EXPECT_EQ(replace_placeholders(Text("EXE EXE URL"), {{Text("EXE"), Text("x")}}),
              Text("x x URL"));
    // A value is never searched for a later placeholder.
    EXPECT_EQ(replace_placeholders(Text("\"EXE\" \"URL\" \"OUT\""),
                                   {{Text("EXE"), Text("/URL/OUT/ffmpeg")},
                                    {Text("URL"), Text("u")},
                                    {Text("OUT"), Text("o")}}),
              Text("\"/URL/OUT/ffmpeg\" \"u\" \"o\""));
    // Exact comparison: "--saveName" keeps its lower-case name, "url" is not "URL".
    EXPECT_EQ(replace_placeholders(stream_tool_template(),
                                   {{Text("NAME"), Text("n")}, {Text("url"), Text("no")}}),
              text_literal(R"("EXE" "URL" --workDir "MULU" --saveName "n" --enableDelAfterDone)"));
    EXPECT_EQ(replace_placeholders(Text("a"), {{Text(), Text("x")}}), Text("a"));
    // A double-byte character whose second byte is "U" cannot start a placeholder.
    const Text hidden(std::string("\x81URL"));
    EXPECT_EQ(replace_placeholders(hidden, {{Text("URL"), Text("x")}}), hidden);
}

// ffmpeg refuses the HLS reader's options for any other input, so only an address whose
// path names a playlist gets them; a query or fragment that mentions one does not count.
TEST(CommandTemplates, OnlyAnHlsPlaylistsAddressGetsTheHlsReadersOptions) {
    const struct {
        const char* url;
        StreamInput input;
    } cases[] = {
        {"http://127.0.0.1:8080/live.m3u8", StreamInput::hls},
        {"https://h/a/b/LIVE.M3U8?auth=1&x=.mp4", StreamInput::hls},
        {"http://h/live.m3u8#m", StreamInput::hls},
        {"http://h/clip.mp4?fmt=m3u8", StreamInput::other},
        {"http://h/clip.mp4?x=a.m3u8", StreamInput::other},
        {"http://h/m3u8/clip.flv", StreamInput::other},
        {"http://h/live.m3u8.mp4", StreamInput::other},
        {"m3u8", StreamInput::other},
        {"", StreamInput::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stream_input_of(Text(c.url)), c.input) << c.url;
    }
}

TEST(CommandTemplates, AreStoredExactly) {
    EXPECT_EQ(
        ffmpeg_template(StreamInput::hls),
        Text(R"("EXE" -y -rw_timeout 15000000 -m3u8_hold_counters 20 -http_persistent 0 )"
             R"(-i "URL" -c copy -f mp4 -movflags +frag_keyframe+empty_moov+default_base_moof )"
             R"(-flush_packets 1 -bsf:a aac_adtstoasc file:"OUT")"));
    EXPECT_EQ(ffmpeg_template(StreamInput::other),
              Text(R"("EXE" -y -rw_timeout 15000000 -i "URL" -c copy -f mp4 )"
                   R"(-movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 )"
                   R"(-bsf:a aac_adtstoasc file:"OUT")"));
    EXPECT_EQ(stream_tool_template(),
              Text(R"("EXE" "URL" --workDir "MULU" --saveName "NAME" --enableDelAfterDone)"));
    const Text preview = preview_template();
    const Text ending(R"(" --window-scale=0.6 -- "URL")");
    // "--title=" rather than "--title ": mpv rejects an option value after a blank.
    EXPECT_TRUE(text_starts_with(preview, Text(R"("EXE" --title=")")));
    EXPECT_EQ(text_right(preview, text_length(ending)), ending);
    // The title is free text, but must hold no quote and neither placeholder.
    const Text title = text_mid(preview, 16, text_length(preview) - 15 - text_length(ending));
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(find_text(title, Text("\"")), -1);
    EXPECT_EQ(find_text(title, Text("EXE")), -1);
    EXPECT_EQ(find_text(title, Text("URL")), -1);
}

}  // namespace
