// Runs the real program's windows in a process of its own, as a second instance of the
// program or one whose window a test closes: recorder_driver MODE STREAM_URL SAVE_PATH (MODE
// 1 or 2; the others UTF-8). It takes one command a line on its standard input:
//   click    clicks "开始下载"/"停止下载"
//   caption  prints the button's caption (UTF-8) on a line of its own
//   path P   puts the save path P (UTF-8) into its box
//   close    closes the main window as a user would, which ends this process
// Message boxes are answered at once, their text printed on a line starting "box:".

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string>

#include "codepage.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "window_layouts.h"
#include "windows.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void obey(const std::string& command) {
    if (command == "click") {
        on_download_click();
    } else if (command == "caption") {
        say(gbk_to_utf8(std::get<Text>(
            read_control_property(main_window::download_button, ControlProperty::caption))));
    } else if (command.starts_with("path ")) {
        write_control_text(main_window::save_path_box, utf8_to_gbk(command.substr(5)));
    } else if (command == "close") {
        destroy_window(main_window::number);
    }
}

/// Answers every message box as soon as it shows.
void answer_message_boxes(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            say("box:" + box->text().toStdString());
            box->accept();
        }
    });
    timer.start(100);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const bool mode1 = std::string(argv[1]) != "2";
    const Text url = utf8_to_gbk(argv[2]);
    const Text save_path = utf8_to_gbk(argv[3]);
    start_runtime(argc, argv);
    construct_globals();
    register_exit_routine(destroy_globals);
    load_window(main_window_layout(), false);

    write_control_text(main_window::stream_address_label, url);
    write_control_text(main_window::save_path_box, save_path);
    write_control_property(main_window::mode1_radio, ControlProperty::checked, mode1);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, !mode1);
    QTimer box_answerer;
    answer_message_boxes(box_answerer);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&pending, &input] {
        std::array<char, 256> buffer{};
        const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        std::size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            obey(command);
        }
    });
    say("ready");
    end_runtime(run_message_loop());
}
