// The stand-in for the segmented-stream tool "tamsolts.dll":
//   tamsolts.dll URL --workDir DIR --saveName NAME [--enableDelAfterDone]
// records the HLS stream at URL into DIR/NAME.mp4 with ffmpeg. The file is a fragmented MP4,
// playable however the recording ends (even when ffmpeg is killed), and a read time-out
// keeps a dead stream from hanging the tool. SIGTERM, SIGINT or SIGHUP stop the recording
// gracefully: ffmpeg gets one SIGINT and the tool waits for it to finish the file.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "process_launch.h"
#include "process_spawn.h"

namespace {

struct Options {
    std::string url;
    std::string work_dir;
    std::string save_name;
    bool valid = false;
};

Options parse(int argc, char** argv) {
    Options options;
    // The address always comes first and is never taken for an option: it comes from
    // outside and may well look like one.
    if (argc < 2) {
        return options;
    }
    options.url = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--workDir" && i + 1 < argc) {
            options.work_dir = argv[++i];
        } else if (argument == "--saveName" && i + 1 < argc) {
            options.save_name = argv[++i];
        } else if (argument == "--enableDelAfterDone") {
            // Nothing to delete: the recording is written straight into its file.
        } else {
            return options;
        }
    }
    options.valid = true;
    return options;
}

int exit_code_of(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!options.valid) {
        std::fputs("usage: tamsolts.dll URL --workDir DIR --saveName NAME [--enableDelAfterDone]\n",
                   stderr);
        return 2;
    }
    std::string output = options.save_name + ".mp4";
    if (!options.work_dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.work_dir, error);
        output = options.work_dir + "/" + output;
    }

    // Signals are taken synchronously below; ffmpeg starts with the default mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
        sigaddset(&signals, signal);
    }
    sigprocmask(SIG_BLOCK, &signals, nullptr);

    const std::vector<std::string> command = {
        gbk_to_utf8(resolve_program(Text("ffmpeg"))), "-hide_banner", "-nostdin",
        // A server that stops answering, or a playlist that stops growing, ends the
        // recording instead of hanging it.
        "-f", "hls", "-rw_timeout", "15000000", "-m3u8_hold_counters", "20", "-i", options.url,
        "-c", "copy", "-bsf:a", "aac_adtstoasc", "-f", "mp4", "-movflags",
        "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1", "-y",
        "file:" + output};
    std::printf("tamsolts.dll: %s -> %s\n", options.url.c_str(), output.c_str());
    std::fflush(stdout);
    // ffmpeg runs in a group of its own, so a terminal's signals reach it only through the
    // one SIGINT sent below: a second signal would make it abandon the file.
    const int pid = spawn_process(command, {}, inherit_stream, inherit_stream, inherit_stream,
                                  SpawnDetach::process_group);
    if (pid == 0) {
        std::fputs("tamsolts.dll: cannot start ffmpeg\n", stderr);
        return 1;
    }

    bool stopping = false;
    while (true) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) {
            continue;
        }
        if (received != SIGCHLD) {
            if (!stopping) {
                kill(pid, SIGINT);
                stopping = true;
            }
            continue;
        }
        int wait_status = 0;
        const pid_t ended = waitpid(pid, &wait_status, WNOHANG);
        if (ended == pid) {
            return stopping ? 0 : exit_code_of(wait_status);
        }
    }
}
