#include <gtest/gtest.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "codepage.h"
#include "controls.h"
#include "hls_stream.h"
#include "live_api_port.h"
#include "local_http_server.h"
#include "process_arguments.h"
#include "test_certificates.h"
#include "window_layouts.h"

// The whole road through the real windows: a page address in, the stream address from a
// local API server, then the clipboard, the preview and a recording in each mode.

namespace {

template <typename T>
T* control(QMainWindow* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

std::string label_text() {
    return gbk_to_utf8(read_control_text(main_window::stream_address_label));
}

/// Records for five seconds with "开始下载" / "停止下载" and waits until ffprobe reads
/// the file as a recording of at least 3 s (at most 20 s).
MediaInfo record(QMainWindow* window, const std::string& save_path) {
    control<QLineEdit>(window, "编辑框_地址栏2")->setText(QString::fromStdString(save_path));
    auto* button = control<QPushButton>(window, "按钮_菜单4");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QString::fromUtf8("停止下载"));
    QTest::qWait(5000);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QString::fromUtf8("开始下载"));
    MediaInfo info;
    for (int i = 0; i < 80 && !(info.readable && info.duration >= 3); ++i) {
        QTest::qWait(250);
        info = probe_media(save_path);
    }
    return info;
}

TEST(WholeRoad, FromAPageAddressToAPreviewAndARecordingInEachMode) {
    ASSERT_EQ(unsetenv("DISPLAY"), 0);    // mode 2's terminal runs detached
    const TestCertificates certificates;  // before any thread reads the environment
    ASSERT_TRUE(certificates.made());
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    const std::string reply =
        R"({"code":"0","success":true,"data":{"liveId":"12345","status":1,"videoUrl":"",)"
        R"("h5VideoUrl":")" +
        stream.url() + R"("}})";
    LocalHttpServer api(
        [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply, "application/json");
        },
        certificates, false, live_api_port());
    ASSERT_NE(api.port(), 0) << "port " << live_api_port() << " is in use";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lr_road_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    QMainWindow* window = start_main_window();
    ASSERT_NE(window, nullptr);

    // The user pastes the broadcast's page address and asks for its stream.
    QGuiApplication::clipboard()->setText("https://live.example/#/12345?from=share");
    control<QLineEdit>(window, "编辑框_地址栏")->paste();
    QTest::mouseClick(control<QPushButton>(window, "按钮_菜单5"), Qt::LeftButton);
    for (int i = 0; i < 3000 && label_text().empty(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(label_text(), stream.url());
    ASSERT_EQ(api.requests().size(), 1U);
    EXPECT_NE(api.requests().front().target.find("12345"), std::string::npos);

    // A right click copies the address.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(control<QLabel>(window, "透明标签6"), Qt::RightButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), stream.url());

    // "点击预览" plays it in mpv.
    QTest::mouseClick(control<QPushButton>(window, "按钮_菜单2"), Qt::LeftButton);
    int mpv = 0;
    std::vector<std::string> arguments;
    for (int i = 0; i < 200 && arguments.empty(); ++i) {
        QTest::qWait(50);
        arguments = arguments_of_process_with(stream.url(), mpv);
    }
    ASSERT_FALSE(arguments.empty()) << "mpv did not start";
    EXPECT_EQ(std::filesystem::path(arguments.front()).filename(), "mpv");
    EXPECT_EQ(kill(mpv, SIGTERM), 0);

    // A recording in mode 1, then one in mode 2.
    QTest::mouseClick(control<QRadioButton>(window, "单选框1"), Qt::LeftButton);
    const MediaInfo mode1 = record(window, (folder / "模式1 录像.mp4").string());
    EXPECT_TRUE(mode1.readable && mode1.has_video && mode1.has_audio);
    EXPECT_GE(mode1.duration, 3.0);

    QTest::mouseClick(control<QRadioButton>(window, "单选框2"), Qt::LeftButton);
    const MediaInfo mode2 = record(window, (folder / "模式2 录像.mp4").string());
    EXPECT_TRUE(mode2.readable && mode2.has_video && mode2.has_audio);
    EXPECT_GE(mode2.duration, 3.0);

    std::filesystem::remove_all(folder);
}

}  // namespace
