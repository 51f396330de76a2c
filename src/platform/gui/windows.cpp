/*
 * Loads, destroys and looks up the runtime's windows, running each step through run_on_ui_thread.
 * Loading builds the widgets, stores them in RuntimeState under the window number, shows them and
 * runs the created handler. A modal load then waits in nested event loops until the entry is gone.
 * Destroying runs the will-be-destroyed handler once, unloads the entry and schedules the widget's
 * deletion.
 */
#include "windows.h"

#include <QGuiApplication>
#include <QScreen>

#include "runtime_state.h"
#include "window_builder.h"

namespace {

void centre_on_screen(QWidget& window) {
    // Sizing first makes rect() the final size, so the centre computed below matches what is
    // shown; with no primary screen the window keeps its position.
    window.adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    window.move(area.center() - window.rect().center());
}

bool load_on_ui_thread(const WindowLayout& layout, bool modal) {
    auto* state = RuntimeState::find();
    if (state == nullptr || state->window(layout.number) != nullptr) {
        return false;
    }
    LoadedWindow entry;
    entry.layout = &layout;
    std::unique_ptr<LayoutWindow> window = build_window(layout, entry.controls);
    if (modal) {
        window->setWindowModality(Qt::ApplicationModal);
    }
    centre_on_screen(*window);
    entry.widget = window.release();  // from here on destroy_window owns it
    // The entry is stored before show and before the created handler, so the handler can already
    // find the window and its controls by number.
    state->windows()[layout.number] = std::move(entry);
    state->window(layout.number)->widget->show();

    if (layout.on_created != nullptr) {
        layout.on_created();
    }
    if (!modal) {
        return true;
    }
    // The created handler may have closed it already.
    QEventLoop loop;
    // Each pass records the loop in the entry so it can be quit from outside, then checks the
    // entry again after exec returns; only the window's unloading ends the modal call.
    while (LoadedWindow* loaded = state->window(layout.number)) {
        loaded->modal_loop = &loop;
        loop.exec();
    }
    return true;
}

}  // namespace

bool load_window(const WindowLayout& layout, bool modal) {
    bool loaded = false;
    run_on_ui_thread([&] { loaded = load_on_ui_thread(layout, modal); });
    return loaded;
}

bool destroy_window(std::uint32_t window_number) {
    bool destroyed = false;
    run_on_ui_thread([&] {
        auto* state = RuntimeState::find();
        LoadedWindow* loaded = state == nullptr ? nullptr : state->window(window_number);
        // The destroying flag makes a second call made during the handler, such as one caused by a
        // close event, return false instead of running the handler again.
        if (loaded == nullptr || loaded->destroying) {
            return;
        }
        loaded->destroying = true;
        if (loaded->layout->on_destroying != nullptr) {
            loaded->layout->on_destroying();
        }
        // The handler may have run loops of its own; look the window up again.
        loaded = state->window(window_number);
        if (loaded == nullptr) {
            return;
        }
        // QPointer turns null if the widget was deleted meanwhile, so a deleted widget is never
        // touched after unload.
        QPointer<QWidget> widget = loaded->widget;
        state->unload(window_number);
        if (!widget.isNull()) {
            widget->hide();
            // Deferred: the event that led here may come from one of its own controls.
            widget->deleteLater();
        }
        destroyed = true;
    });
    return destroyed;
}

WindowHandle window_handle(std::uint32_t window_number) {
    WindowHandle handle = 0;
    run_on_ui_thread([&] {
        auto* state = RuntimeState::find();
        if (LoadedWindow* loaded = state == nullptr ? nullptr : state->window(window_number)) {
            handle = static_cast<WindowHandle>(loaded->widget->winId());
        }
    });
    return handle;
}
