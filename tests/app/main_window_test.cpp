/*
 * Tests the main window that `start_main_window` returns: its state right after start, each
 * control's geometry and visibility against `main_window_layout`, the statement prompt, and
 * right-click copying of the stream address label. The fixture fetches the window in `SetUp`, and
 * `control<T>` finds widgets by their UTF-8 object names. Controls are checked both through the
 * app's own helpers and through the Qt widgets directly.
 */
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "controls.h"
#include "globals.h"
#include "window_layouts.h"

// Fontconfig, under Qt's font database, keeps caches for the life of the process; the
// leak checker of the sanitizer build is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    // LeakSanitizer reads this string; each line is one "leak:" pattern to ignore.
    return "leak:libfontconfig.so\n";
}

namespace {

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        window_ = start_main_window();
        ASSERT_NE(window_, nullptr);
    }
    template <typename T>
    T* control(const char* name) {
        return window_->findChild<T*>(QString::fromUtf8(name));
    }

    QMainWindow* window_ = nullptr;
};

TEST_F(MainWindowTest, StateRightAfterStart) {
    EXPECT_TRUE(read_control_checked(main_window::mode1_radio));
    EXPECT_FALSE(read_control_checked(main_window::mode2_radio));
    EXPECT_EQ(read_control_text(main_window::download_button), text_literal("开始下载"));
    EXPECT_EQ(read_control_text(main_window::page_address_box), Text());
    EXPECT_EQ(read_control_text(main_window::stream_address_label), Text());
    EXPECT_EQ(read_control_text(main_window::save_path_box), Text());
    EXPECT_NE(main_console.load(), nullptr);

    // Every control of the layout, by its layout name, in its place, shown and enabled.
    for (const ControlLayout& row : main_window_layout().controls) {
        // The name is passed with its length, so it need not end in a zero byte.
        auto* widget = window_->findChild<QWidget*>(
            QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
        ASSERT_NE(widget, nullptr) << row.name;
        EXPECT_EQ(widget->geometry(), QRect(row.x, row.y, row.width, row.height)) << row.name;
        EXPECT_TRUE(widget->isVisible() && widget->isEnabled()) << row.name;
    }
    // Qt geometry is relative to the parent, so the address box's layout position is measured
    // inside this panel.
    EXPECT_EQ(control<QWidget>("编辑框_地址栏")->parentWidget(), control<QWidget>("图片框_底板"));
    EXPECT_EQ(control<QPushButton>("按钮_菜单5")->text(), QString::fromUtf8("开始获取"));
    auto* monitor = control<QPlainTextEdit>("监控编辑框");
    EXPECT_EQ(monitor->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(monitor->palette().color(QPalette::Text), QColor(255, 255, 255));
    EXPECT_EQ(monitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window_->centralWidget()->size(), QSize(637, 304));

    // Choosing one mode clears the other.
    QTest::mouseClick(control<QRadioButton>("单选框2"), Qt::LeftButton);
    EXPECT_FALSE(read_control_checked(main_window::mode1_radio));
    EXPECT_TRUE(read_control_checked(main_window::mode2_radio));
    QTest::mouseClick(control<QRadioButton>("单选框1"), Qt::LeftButton);
    EXPECT_TRUE(read_control_checked(main_window::mode1_radio));
}

// The prompt is shown and closed twice, to check that a second trigger still works after the first
// prompt has gone.
TEST_F(MainWindowTest, StatementShowsTheNoticeAndOkClosesItTwiceInARow) {
    QMenu* menu = window_->menuBar()->actions().front()->menu();
    ASSERT_EQ(menu->title(), QString::fromUtf8("菜单栏"));
    QAction* statement = menu->actions().front();
    ASSERT_EQ(statement->text(), QString::fromUtf8("声明"));

    for (int round = 0; round < 2; ++round) {
        QString title;
        QString message;
        bool frameless = false;
        QPoint centre;
        // `trigger` blocks until the prompt closes, so the prompt's state must be read here while
        // it is shown. Clicking its button is what lets `trigger` return.
        when_modal_shown([&](QWidget* prompt) {
            title = prompt->findChild<QLabel*>(QString::fromUtf8("透明标签2"))->text();
            message = prompt->findChild<QLabel*>(QString::fromUtf8("透明标签1"))->text();
            frameless = prompt->windowFlags().testFlag(Qt::FramelessWindowHint);
            centre = prompt->geometry().center();
            QTest::mouseClick(prompt->findChild<QPushButton*>(QString::fromUtf8("按钮1")),
                              Qt::LeftButton);
        });
        statement->trigger();  // returns once the prompt is closed
        EXPECT_EQ(title, QString::fromUtf8("提示框："));
        EXPECT_EQ(message, QString::fromUtf8("请勿用于非法用途！否则后果自负"));
        EXPECT_TRUE(frameless);
        const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // A tolerance of 2 pixels (Manhattan distance) allows for rounding when the prompt is
        // centred.
        EXPECT_LE((centre - screen_centre).manhattanLength(), 2);
        // Once closed, the prompt must leave no window handle behind.
        EXPECT_EQ(window_handle(prompt_window::number), 0U);
    }
    EXPECT_EQ(prompt_message, text_literal("请勿用于非法用途！否则后果自负"));
}

// The clipboard must keep "before" after the press and change only on release. The empty case
// checks that an empty label still replaces the clipboard text.
TEST_F(MainWindowTest, RightButtonReleaseOverTheLabelCopiesItsText) {
    auto* label = control<QLabel>("透明标签6");
    const struct { const char* shown; } cases[] = {{"https://直播.example/live/1.m3u8"}, {""}};
    for (const auto& c : cases) {
        QGuiApplication::clipboard()->setText("before");
        write_control_text(main_window::stream_address_label, text_literal(c.shown));
        QTest::mousePress(label, Qt::RightButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("before"));
        QTest::mouseRelease(label, Qt::RightButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.shown));
    }
}

}  // namespace
