/*
 * Turns a WindowLayout into a hidden Qt main window. Frame flags and font come first, then the
 * menu bar, then a central client widget held at the size that the layout's outer size leaves.
 * Each control is then made by its type under the client or under the panel that holds it, placed
 * at the layout's pixel coordinates and recorded by number in the caller's map. Radio groups are
 * shared within one window through a map that lives only for one build. Each widget gets a Qt
 * parent at once, and that parent owns and deletes it.
 */
#include "window_builder.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "double_click_filter.h"

namespace {

// The layouts give outer sizes in the classic look: a fixed border of 3 pixels on each
// side, a title bar of 23 and a menu bar of 20. Controls are placed in the client area
// that remains, so that is the size the runtime gives the window's content.
constexpr int frame_border = 3;
constexpr int title_bar = 23;
constexpr int menu_bar = 20;

// Set on the window, so its menus and controls, which inherit the window's font, use this pixel
// size whatever the platform's default is.
constexpr int layout_font_pixels = 12;

// Example: a fixed 400 by 300 window with menus gets a client area of 394 by 251 (300 - 6 - 23 -
// 20); without menus it gets 394 by 271. A frameless window's client area is its whole outer size.
QSize client_size(const WindowLayout& layout) {
    if (layout.frame == WindowFrame::none) {
        return {layout.width, layout.height};
    }
    const int menus = layout.menus.empty() ? 0 : menu_bar;
    return {layout.width - (2 * frame_border),
            layout.height - (2 * frame_border) - title_bar - menus};
}

// CustomizeWindowHint makes the listed hints the only decorations, and the maximise hint is left
// out, so only the minimise and close buttons show.
Qt::WindowFlags window_flags(WindowFrame frame) {
    if (frame == WindowFrame::none) {
        return Qt::Window | Qt::FramelessWindowHint;
    }
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

// A single-line edit takes only the text, so scroll_bars and white_on_black apply only to the
// multi-line kind, which wraps at its own width.
QWidget* make_edit_box(const ControlLayout& control, QWidget* parent) {
    if (!control.multi_line) {
        auto* edit = std::make_unique<QLineEdit>(parent).release();
        edit->setText(layout_qstring(control.text));
        return edit;
    }
    auto* edit = std::make_unique<QPlainTextEdit>(parent).release();
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    if (!control.scroll_bars) {
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (control.white_on_black) {
        QPalette colours = edit->palette();
        colours.setColor(QPalette::Base, Qt::black);
        colours.setColor(QPalette::Text, Qt::white);
        edit->setPalette(colours);
    }
    edit->setPlainText(layout_qstring(control.text));
    return edit;
}

QWidget* make_control(const ControlLayout& control, QWidget* parent,
                      std::map<int, QButtonGroup*>& radio_groups) {
    switch (control.type) {
        case ControlType::picture_box:
        case ControlType::shape_box: {
            // Both panel kinds are plain frames that later controls can take as parent; only the
            // shape box draws a plain box outline.
            auto* frame = std::make_unique<QFrame>(parent).release();
            frame->setFrameStyle(control.type == ControlType::shape_box
                                     ? QFrame::Box | QFrame::Plain
                                     : QFrame::NoFrame);
            return frame;
        }
        case ControlType::button: {
            auto* button =
                std::make_unique<QPushButton>(layout_qstring(control.text), parent).release();
            if (control.on_click != nullptr) {
                // The button is the connection's context, so the connection ends when the button
                // is deleted; the handler pointer is copied into the lambda.
                QObject::connect(button, &QPushButton::clicked, button,
                                 [handler = control.on_click] { handler(); });
            }
            if (control.double_click_is_one_click) {
                // The filter's parent is the button, which owns and deletes it.
                button->installEventFilter(std::make_unique<DoubleClickFilter>(button).release());
            }
            return button;
        }
        case ControlType::edit_box:
            return make_edit_box(control, parent);
        case ControlType::transparent_label: {
            auto* label =
                std::make_unique<TransparentLabel>(parent, control.on_right_release).release();
            label->setText(layout_qstring(control.text));
            return label;
        }
        case ControlType::radio_button: {
            auto* radio =
                std::make_unique<QRadioButton>(layout_qstring(control.text), parent).release();
            // Exclusion comes from the layout's group, not from sharing a parent.
            radio->setAutoExclusive(false);
            radio->setChecked(control.checked);
            // Group 0 means no group: such a radio button is not auto-exclusive, so it excludes
            // nothing. Buttons with one nonzero number share one QButtonGroup, which is exclusive
            // by default. The group is made on first use and parented to the top-level window, so
            // it lives as long as the window does.
            if (control.radio_group != 0) {
                auto& group = radio_groups[control.radio_group];
                if (group == nullptr) {
                    group = std::make_unique<QButtonGroup>(parent->window()).release();
                }
                group->addButton(radio);
            }
            if (control.on_click != nullptr) {
                QObject::connect(radio, &QRadioButton::clicked, radio,
                                 [handler = control.on_click] { handler(); });
            }
            return radio;
        }
    }
    return nullptr;
}

void build_menus(const WindowLayout& layout, QMainWindow& window) {
    if (layout.menus.empty()) {
        return;
    }
    // menuBar() creates the bar on its first call, so only windows with menus get one, as
    // client_size assumes.
    QMenuBar* bar = window.menuBar();
    for (const MenuLayout& menu_layout : layout.menus) {
        QMenu* menu = bar->addMenu(layout_qstring(menu_layout.text));
        for (const MenuItemLayout& item : menu_layout.items) {
            QAction* action = menu->addAction(layout_qstring(item.text));
            if (item.on_select != nullptr) {
                QObject::connect(action, &QAction::triggered, action,
                                 [handler = item.on_select] { handler(); });
            }
        }
    }
}

}  // namespace

std::unique_ptr<LayoutWindow> build_window(const WindowLayout& layout,
                                           std::map<std::uint32_t, LoadedControl>& controls) {
    auto window = std::make_unique<LayoutWindow>(layout.number);
    window->setWindowFlags(window_flags(layout.frame));
    QFont font = window->font();
    font.setPixelSize(layout_font_pixels);
    window->setFont(font);
    build_menus(layout, *window);

    // Controls that have no panel are placed in this client widget. Its fixed size, together with
    // the SetFixedSize constraint, keeps the window at exactly that content size, and the user
    // cannot resize it.
    auto* client = std::make_unique<QWidget>(window.get()).release();
    client->setFixedSize(client_size(layout));
    window->setCentralWidget(client);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Controls are listed after the panel that holds them.
    std::map<int, QButtonGroup*> radio_groups;
    for (const ControlLayout& control : layout.controls) {
        QWidget* parent = client;
        // Container 0, or a number not yet recorded in the map, falls back to the client area.
        if (const auto holder = controls.find(control.container); holder != controls.end()) {
            parent = holder->second.widget;
        }
        QWidget* widget = make_control(control, parent, radio_groups);
        widget->setObjectName(layout_qstring(control.name));
        widget->setGeometry(control.x, control.y, control.width, control.height);
        // The entry keeps a pointer into layout.controls, so it stays valid only while the
        // layout's storage does; a repeated number replaces the earlier entry.
        controls[control.number] = LoadedControl{&control, widget};
    }
    return window;
}
