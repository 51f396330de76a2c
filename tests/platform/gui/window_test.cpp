/*
 * Builds a window from a constant WindowLayout and checks the widgets, handlers, properties and
 * window lifetime it produces. The layout holds numbered controls, a container panel, a radio
 * group and a menu; a second frameless layout is shown modally. Every handler appends a string to
 * the shared events() log, and each test compares that log with an expected sequence. Before each
 * test the fixture loads the main layout and finds its QMainWindow; after each test it destroys
 * the window and flushes deferred deletions. Tests act on the Qt widgets directly, through QTest
 * clicks or hand-built mouse events, then read back through Qt and through ControlRef calls.
 */
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "controls.h"
#include "gui_runtime.h"
#include "runtime_fixture.h"
#include "windows.h"

// Fontconfig, under Qt's font database, keeps caches for the life of the process; the
// leak checker of the sanitizer build is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:libfontconfig.so\n";
}

namespace {

/// What the handlers of the test layouts saw, in order.
std::vector<std::string>& events() {
    // The function-local static lives across all tests. SetUp clears it before loading, so each
    // test's log starts with what loading recorded.
    static std::vector<std::string> seen;
    return seen;
}

void on_created() {
    events().emplace_back("created");
}
void on_destroying() {
    events().emplace_back("destroying");
}
void on_click() {
    events().emplace_back("click");
}
void on_menu() {
    events().emplace_back("menu");
}
// The log entry holds the handler's three arguments in order; a Shift right release at (5, 6) on
// the label is expected as "right 5,6,2".
void on_right(std::int32_t x, std::int32_t y, std::int32_t keys) {
    events().push_back("right " + std::to_string(x) + "," + std::to_string(y) + "," +
                       std::to_string(keys));
}

// Must equal the layout's `.number`; the ControlRef, window_handle and destroy_window calls below
// all address the window by this value.
constexpr std::uint32_t window_number = 7001;
// The button's `.container` names this number, which makes the button a child of the panel's
// widget with coordinates relative to it.
constexpr std::uint32_t panel = 10;

// Each `.name` becomes the widget's object name, which control<T>() searches for; each `.number`
// is what a ControlRef addresses. Only "按钮_开关" sets double_click_is_one_click, so the double-click
// test can contrast it with "按钮_在底板". The two radio buttons share group 1, and only the first
// starts checked.
constexpr std::array controls{
    ControlLayout{.name = "底板",
                  .type = ControlType::picture_box,
                  .number = panel,
                  .x = -1,
                  .y = 0,
                  .width = 300,
                  .height = 36},
    ControlLayout{.name = "按钮_在底板",
                  .type = ControlType::button,
                  .number = 11,
                  .container = panel,
                  .x = 8,
                  .y = 8,
                  .width = 85,
                  .height = 22,
                  .text = "请输入地址：",
                  .on_click = on_click},
    ControlLayout{.name = "按钮_开关",
                  .type = ControlType::button,
                  .number = 17,
                  .x = 220,
                  .y = 40,
                  .width = 60,
                  .height = 22,
                  .text = "开始",
                  .on_click = on_click,
                  .double_click_is_one_click = true},
    ControlLayout{.name = "编辑框",
                  .type = ControlType::edit_box,
                  .number = 12,
                  .x = 10,
                  .y = 40,
                  .width = 200,
                  .height = 22,
                  .text = "初始"},
    ControlLayout{.name = "标签",
                  .type = ControlType::transparent_label,
                  .number = 13,
                  .x = 10,
                  .y = 70,
                  .width = 200,
                  .height = 16,
                  .on_right_release = on_right},
    ControlLayout{.name = "单选框1",
                  .type = ControlType::radio_button,
                  .number = 14,
                  .x = 10,
                  .y = 90,
                  .width = 60,
                  .height = 16,
                  .text = "模式1",
                  .checked = true,
                  .radio_group = 1},
    ControlLayout{.name = "单选框2",
                  .type = ControlType::radio_button,
                  .number = 15,
                  .x = 80,
                  .y = 90,
                  .width = 60,
                  .height = 16,
                  .text = "模式2",
                  .radio_group = 1},
    ControlLayout{.name = "监控",
                  .type = ControlType::edit_box,
                  .number = 16,
                  .x = 1,
                  .y = 110,
                  .width = 300,
                  .height = 80,
                  .multi_line = true,
                  .scroll_bars = false,
                  .white_on_black = true},
};
// One menu (number 20) with one item (21); triggering the item logs "menu".
constexpr std::array items{MenuItemLayout{.text = "声明", .number = 21, .on_select = on_menu}};
constexpr std::array menus{MenuLayout{.text = "菜单栏", .number = 20, .items = items}};

// The 320×250 outer size is expected to leave a 314×201 central widget: 6 px of width and 49 px of
// height go to the frame, title bar and menu bar. Both creation and destruction are logged, so
// closing the window adds "destroying" after "created".
constexpr WindowLayout layout{.number = window_number,
                              .control_number = 1,
                              .width = 320,
                              .height = 250,
                              .controls = controls,
                              .menus = menus,
                              .on_created = on_created,
                              .on_destroying = on_destroying};

// The button's handler logs "ok" and then destroys window 7002 itself. That destruction is what
// lets a modal load_window call return.
constexpr std::array modal_controls{
    ControlLayout{.name = "关闭",
                  .type = ControlType::button,
                  .number = 31,
                  .x = 10,
                  .y = 10,
                  .width = 60,
                  .height = 22,
                  .text = "确定",
                  .on_click =
                      [] {
                          events().emplace_back("ok");
                          destroy_window(7002);
                      }},
};
// Its number matches the handler's destroy_window(7002). The layout has on_created but no
// on_destroying, so each modal round logs only "created" and then "ok". WindowFrame::none is
// expected to show as Qt::FramelessWindowHint.
constexpr WindowLayout modal_layout{.number = 7002,
                                    .control_number = 2,
                                    .width = 200,
                                    .height = 100,
                                    .frame = WindowFrame::none,
                                    .controls = modal_controls,
                                    .on_created = on_created};

// A top-level window is chosen only if it is a visible QMainWindow holding a child named "监控". The
// main layout has that control and the modal layout does not. The function returns nullptr when no
// window matches, and SetUp asserts against that.
QMainWindow* loaded_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget);
            window != nullptr && window->isVisible() &&
            window->findChild<QWidget*>("监控") != nullptr) {
            return window;
        }
    }
    return nullptr;
}

class WindowTest : public testing::Test {
  protected:
    // Runs once per suite; start_test_runtime keeps the runtime for the rest of the binary.
    static void SetUpTestSuite() { start_test_runtime(); }
    // The log is cleared before loading, so the creation handler's "created" is always its first
    // entry.
    void SetUp() override {
        events().clear();
        // The main window loads with `false` and the modal one with `true`. Here the call must
        // come back with the window visible, or loaded_window will not find it.
        ASSERT_TRUE(load_window(layout, false));
        window_ = loaded_window();
        ASSERT_NE(window_, nullptr);
    }
    // In tests that already closed or destroyed the window, this destroy_window call finds nothing
    // and its result is ignored.
    void TearDown() override {
        destroy_window(window_number);
        // Flushes deletions posted as DeferredDelete events, so the old window no longer counts as
        // a top-level widget when the next SetUp searches.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T>
    T* control(const char* name) {
        // Matches by UTF-8 object name and by type. A wrong name or widget class gives nullptr,
        // which most callers dereference without checking.
        return window_->findChild<T*>(QString::fromUtf8(name));
    }

    QMainWindow* window_ = nullptr;
};

TEST_F(WindowTest, BuildsTheLayoutWithNamesPlacesTextsAndColours) {
    EXPECT_EQ(events(), std::vector<std::string>{"created"});
    auto* panel_widget = control<QFrame>("底板");
    auto* button = control<QPushButton>("按钮_在底板");
    ASSERT_NE(button, nullptr);
    // The `container` field makes the panel the parent, and the geometry (8, 8, 85, 22) is
    // relative to it.
    EXPECT_EQ(button->parentWidget(), panel_widget);
    EXPECT_EQ(button->geometry(), QRect(8, 8, 85, 22));
    EXPECT_EQ(button->text(), QString::fromUtf8("请输入地址："));
    EXPECT_EQ(control<QLineEdit>("编辑框")->text(), QString::fromUtf8("初始"));

    // The client area is the outer size less the classic frame, title bar and menu bar.
    EXPECT_EQ(window_->centralWidget()->size(), QSize(314, 201));
    // The window allows minimising but not maximising.
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    auto* monitor = control<QPlainTextEdit>("监控");
    EXPECT_EQ(monitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(monitor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(monitor->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(monitor->palette().color(QPalette::Text), QColor(Qt::white));
    // The monitor is styled white on black, yet it stays editable.
    EXPECT_FALSE(monitor->isReadOnly());

    ASSERT_EQ(window_->menuBar()->actions().size(), 1);
    EXPECT_EQ(window_->menuBar()->actions().front()->text(), QString::fromUtf8("菜单栏"));
}

TEST_F(WindowTest, DispatchesClicksMenuItemsAndRightButtonRelease) {
    QTest::mouseClick(control<QPushButton>("按钮_在底板"), Qt::LeftButton);
    window_->menuBar()->actions().front()->menu()->actions().front()->trigger();
    auto* label = control<QLabel>("标签");
    // The right-button handler fires on release, so a press alone adds nothing to the three
    // entries already logged.
    QTest::mousePress(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(events().size(), 3U) << "nothing happens until the button is released";
    // The Shift modifier on the release becomes the handler's `keys` argument, logged as 2.
    QTest::mouseRelease(label, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 6));
    // A left click on the label logs nothing; only the right release is wired.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(events(), (std::vector<std::string>{"created", "click", "menu", "right 5,6,2"}));
}

/// A mouse event of `button`, at the middle of `widget`, made at `time` (ms).
struct MouseStep {
    // Press, release or double click; clicks_after sends it to the widget unchanged.
    QEvent::Type type;
    // The timestamp that the double-click logic compares against the system interval.
    quint64 time;
    Qt::MouseButton button = Qt::LeftButton;
};

// Clears the log, then sends each step to the widget's centre with its timestamp. A release
// reports no button still held, while other steps report their own button as held. The result is
// the number of "click" entries the sequence produced.
int clicks_after(QWidget* widget, std::initializer_list<MouseStep> steps) {
    events().clear();
    for (const MouseStep& step : steps) {
        const QPointF at = QRectF(widget->rect()).center();
        QMouseEvent event(step.type, at, widget->mapToGlobal(at), step.button,
                          step.type == QEvent::MouseButtonRelease ? Qt::NoButton : step.button,
                          Qt::NoModifier);
        event.setTimestamp(step.time);
        QApplication::sendEvent(widget, &event);
    }
    return static_cast<int>(std::count(events().begin(), events().end(), "click"));
}

// Qt makes the second press of a double click a double-click event; a button marked for it
// takes that, and a press that follows within the interval, as part of the first click.
TEST_F(WindowTest, AButtonMarkedForItTakesADoubleClickAsOneClick) {
    // The interval is read from the platform's style hints, so the timings below follow whatever
    // the system uses.
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    constexpr QEvent::Type press = QEvent::MouseButtonPress;
    constexpr QEvent::Type release = QEvent::MouseButtonRelease;
    constexpr QEvent::Type double_click = QEvent::MouseButtonDblClick;
    auto* toggle = control<QPushButton>("按钮_开关");
    auto* plain = control<QPushButton>("按钮_在底板");
    // Each scenario moves `t` on by 10000 ms so its timestamps stay apart from the previous
    // scenario's.
    quint64 t = 100000;
    // A press, a release, Qt's double-click event and a release make one click for the marked
    // button.
    EXPECT_EQ(
        clicks_after(toggle,
                     {{press, t}, {release, t + 50}, {double_click, t + 100}, {release, t + 150}}),
        1);
    t += 10000;
    // A third press 100 ms after the double click is still within the interval and is absorbed as
    // well.
    EXPECT_EQ(clicks_after(toggle, {{press, t},
                                    {release, t + 50},
                                    {double_click, t + 100},
                                    {release, t + 150},
                                    {press, t + 200},
                                    {release, t + 250}}),
              1)
        << "a third click within the interval";
    t += 10000;
    // This press comes interval + 1 ms after the double click at t + 100. With a 400 ms interval
    // it lands at t + 501, 401 ms later, so it counts as a new click.
    EXPECT_EQ(clicks_after(toggle, {{press, t},
                                    {release, t + 50},
                                    {double_click, t + 100},
                                    {release, t + 150},
                                    {press, t + 101 + interval},
                                    {release, t + 150 + interval}}),
              2)
        << "a click after the interval";
    t += 10000;
    // Without a double-click event the two presses are plain clicks.
    EXPECT_EQ(clicks_after(toggle, {{press, t},
                                    {release, t + 50},
                                    {press, t + 100 + interval},
                                    {release, t + 150 + interval}}),
              2)
        << "single clicks";
    t += 10000;
    constexpr Qt::MouseButton right = Qt::RightButton;
    // The right-button presses make no clicks, and the right double click does not swallow the
    // left click that follows, which gives a count of 1.
    EXPECT_EQ(clicks_after(toggle, {{press, t, right},
                                    {release, t + 50, right},
                                    {double_click, t + 100, right},
                                    {release, t + 150, right},
                                    {press, t + 200},
                                    {release, t + 250}}),
              1)
        << "a left click after a right double click";
    t += 10000;
    // The unmarked button counts the first press and the double-click event as two clicks.
    EXPECT_EQ(
        clicks_after(plain,
                     {{press, t}, {release, t + 50}, {double_click, t + 100}, {release, t + 150}}),
        2)
        << "a button not marked for it";
}

TEST_F(WindowTest, RadioGroupExcludesOnClickButWritesTouchOneButton) {
    const ControlRef first{window_number, 14};
    const ControlRef second{window_number, 15};
    EXPECT_TRUE(read_control_checked(first));
    EXPECT_FALSE(read_control_checked(second));

    // Clicking in the group unchecks the other member.
    QTest::mouseClick(control<QRadioButton>("单选框2"), Qt::LeftButton);
    EXPECT_FALSE(read_control_checked(first));
    EXPECT_TRUE(read_control_checked(second));

    // Writes through write_control_property bypass the group rule: unchecking leaves both off, and
    // checking both leaves both on.
    write_control_property(second, ControlProperty::checked, false);
    EXPECT_FALSE(read_control_checked(first));
    EXPECT_FALSE(read_control_checked(second));
    write_control_property(first, ControlProperty::checked, true);
    write_control_property(second, ControlProperty::checked, true);
    EXPECT_TRUE(read_control_checked(first));
    EXPECT_TRUE(read_control_checked(second));
}

TEST_F(WindowTest, PropertiesOfEachKindOfControl) {
    const ControlRef button{window_number, 11};
    const ControlRef edit{window_number, 12};
    const ControlRef label{window_number, 13};
    const ControlRef monitor{window_number, 16};
    const Text chinese = text_literal("停止下载");

    // The button's text is set through the caption property and read back as text.
    write_control_property(button, ControlProperty::caption, chinese);
    EXPECT_EQ(read_control_text(button), chinese);
    write_control_text(edit, text_literal("地址"));
    EXPECT_EQ(read_control_text(edit), text_literal("地址"));
    write_control_text(label, Text());
    EXPECT_EQ(read_control_text(label), Text());

    // A CR that ends one append and the LF that starts the next join into a single CRLF, not CR CR
    // LF.
    append_edit_text(monitor, Text("line 1\r\n"));
    append_edit_text(monitor, text_literal("第二行\r"));
    append_edit_text(monitor, Text("\nend"));
    EXPECT_EQ(read_control_text(monitor), Text("line 1\r\n") + text_literal("第二行\r\nend"));
    // ffmpeg ends its progress updates with a lone CR: each one shows on a line of its own.
    write_control_text(monitor, Text());
    // Every lone CR becomes CRLF, including one that ends an append. An existing CRLF stays as it
    // is.
    append_edit_text(monitor, Text("frame=1\rframe=2\r"));
    append_edit_text(monitor, Text("frame=3\r"));
    append_edit_text(monitor, Text("frame=4\r\n"));
    EXPECT_EQ(read_control_text(monitor), Text("frame=1\r\nframe=2\r\nframe=3\r\nframe=4\r\n"));

    // Unknown controls and values of the wrong kind change nothing.
    write_control_property(edit, ControlProperty::text, true);
    EXPECT_EQ(read_control_text(edit), text_literal("地址"));
    // Number 999 is not in the layout, so it reads as empty text. Window 7002 is not loaded here,
    // so checked reads false; the write to 999 must simply do nothing.
    EXPECT_EQ(read_control_text({window_number, 999}), Text());
    EXPECT_FALSE(read_control_checked({window_number + 1, 14}));
    write_control_text({window_number, 999}, Text("x"));
}

TEST_F(WindowTest, LabelsShowMarkupAsTheCharactersItIsMadeOf) {
    auto* label = control<QLabel>("标签");
    // Each string contains markup that a rich-text label would render instead of showing.
    for (const char* shown : {"http://h/<b>x</b>.m3u8", R"(<img src="a.png" width="300">)"}) {
        write_control_text({window_number, 13}, Text(shown));
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << shown;
        // Drawn as rich text, the markup would take the width of "x" or of the image.
        EXPECT_NEAR(label->sizeHint().width(),
                    label->fontMetrics().horizontalAdvance(QString(shown)) + 2 * label->margin(), 2)
            << shown;
    }
}

TEST_F(WindowTest, ClosingFromTitleBarRunsWillBeDestroyedAndUnloads) {
    // While the window is loaded its handle is nonzero, and loading the same number again fails.
    EXPECT_NE(window_handle(window_number), 0U);
    EXPECT_FALSE(load_window(layout, false)) << "a window is loaded only once";
    // Closing the window as the title bar would runs the destruction handler and unloads the
    // window.
    window_->close();
    EXPECT_EQ(events(), (std::vector<std::string>{"created", "destroying"}));
    EXPECT_EQ(window_handle(window_number), 0U);
    // After unloading, reads of the window's controls give empty text and destroy_window has
    // nothing left to destroy.
    EXPECT_EQ(read_control_text({window_number, 12}), Text());
    EXPECT_FALSE(destroy_window(window_number));
}

TEST_F(WindowTest, ModalWindowReturnsWhenItsButtonDestroysIt) {
    // The second round shows that a modal number can be loaded again once its window is gone.
    for (int round = 0; round < 2; ++round) {
        // The callback runs once the modal window is shown. Its click logs "ok" and destroys 7002,
        // which lets the load_window below return true.
        when_modal_shown([](QWidget* modal) {
            EXPECT_TRUE(modal->windowFlags().testFlag(Qt::FramelessWindowHint));
            QTest::mouseClick(modal->findChild<QPushButton*>("关闭"), Qt::LeftButton);
        });
        EXPECT_TRUE(load_window(modal_layout, true));
        EXPECT_EQ(window_handle(7002), 0U);
    }
    // The first "created" comes from SetUp's main window, then one "created"/"ok" pair per round.
    EXPECT_EQ(events(), (std::vector<std::string>{"created", "created", "ok", "created", "ok"}));
}

TEST_F(WindowTest, MessageLoopEndsWhenTheLastWindowIsGone) {
    // Destroying the only window after 20 ms should end the loop with 0.
    QTimer::singleShot(20, [] { destroy_window(window_number); });
    EXPECT_EQ(run_message_loop(), 0);
    EXPECT_EQ(window_handle(window_number), 0U);
    // With no window left, the loop returns 0 without waiting.
    EXPECT_EQ(run_message_loop(), 0) << "no window: returns at once";
}

}  // namespace
