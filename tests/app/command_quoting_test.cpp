#include "command_quoting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "console_pipe.h"
#include "file_system.h"
#include "process_command_line.h"
#include "process_launch.h"
#include "recording.h"

namespace {

using namespace std::chrono_literals;

/// Values that an outside service or a user could put into a command line.
const std::vector<std::string>& hostile_values() {
    static const std::vector<std::string> values = {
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
    };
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

/// The value as the shell hands it over: UTF-8, and a CR before a line feed survives.
std::string as_argument(const std::string& value) {
    return gbk_to_utf8(utf8_to_gbk(value));
}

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
    ArgumentRecorder recorder;
    ConsolePipe console;
    ASSERT_TRUE(console.start(text_literal("cmd.exe")));
    wait_for_prompt(console);
    for (const std::string& value : hostile_values()) {
        const Text gbk = utf8_to_gbk(value);
        ASSERT_TRUE(console.write_line(ffmpeg_command(recorder.program(), gbk, gbk)));
        const std::vector<std::string> expected = {"-y",
                                                   "-i",
                                                   as_argument(value),
                                                   "-c",
                                                   "copy",
                                                   "-f",
                                                   "mp4",
                                                   "-bsf:a",
                                                   "aac_adtstoasc",
                                                   "file:" + as_argument(value)};
        EXPECT_EQ(recorder.take_arguments(), expected) << value;
        wait_for_prompt(console);
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    console.close();
}

TEST(CommandQuoting, TheBatchFileRunsEachValueAsExactlyOneArgument) {
    ArgumentRecorder recorder;
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    ASSERT_EQ(unsetenv("WAYLAND_DISPLAY"), 0);
    const Text batch = utf8_to_gbk(recorder.directory() + "/1.bat");
    for (const std::string& value : hostile_values()) {
        const Text gbk = utf8_to_gbk(value);
        ASSERT_TRUE(
            write_file(batch, to_bytes(stream_tool_command(recorder.program(), gbk, gbk, gbk))));
        ASSERT_TRUE(run_program(Text("\"") + quote_for_command_line(batch) + Text("\""), 2));
        const std::vector<std::string> expected = {as_argument(value), "--workDir",
                                                   as_argument(value), "--saveName",
                                                   as_argument(value), "--enableDelAfterDone"};
        EXPECT_EQ(recorder.take_arguments(), expected) << value;
    }
    EXPECT_FALSE(std::filesystem::exists(recorder.directory() + "/pwned"));
}

TEST(CommandQuoting, TheArgumentSplitterReadsEachPreviewValueAsOneArgument) {
    for (const std::string& value : hostile_values()) {
        const Text gbk = utf8_to_gbk(value);
        const Text exe = text_literal(R"(/opt/a "b"\mpv)");
        const TextList arguments = split_command_line(preview_command(exe, gbk));
        ASSERT_EQ(arguments.count(), 4) << value;
        EXPECT_EQ(arguments.at(1), exe);
        EXPECT_EQ(arguments.at(2), text_literal("--title=直播预览"));
        EXPECT_EQ(arguments.at(3), Text("--window-scale=0.6"));
        EXPECT_EQ(arguments.at(4), gbk) << value;
    }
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

TEST(CommandTemplates, AreStoredExactly) {
    EXPECT_EQ(ffmpeg_template(),
              Text(R"("EXE" -y -i "URL" -c copy -f mp4 -bsf:a aac_adtstoasc file:"OUT")"));
    EXPECT_EQ(stream_tool_template(),
              Text(R"("EXE" "URL" --workDir "MULU" --saveName "NAME" --enableDelAfterDone)"));
    const Text preview = preview_template();
    const Text ending(R"(" --window-scale=0.6 "URL")");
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
