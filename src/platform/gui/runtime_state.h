#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "text.h"
#include "window_layout.h"

/// A built control and the layout row it was built from.
struct LoadedControl {
    const ControlLayout* layout = nullptr;
    QWidget* widget = nullptr;  ///< a child of its window; lives as long as the window entry
};

struct LoadedWindow {
    const WindowLayout* layout = nullptr;
    QPointer<QWidget> widget;
    std::map<std::uint32_t, LoadedControl> controls;
    QEventLoop* modal_loop = nullptr;  ///< the loop of a modal load_window, while it runs
    bool destroying = false;
};

/// What the runtime keeps while it runs: a child of the application object, so it lives
/// and goes with the application and needs no variable of its own. UI thread only.
class RuntimeState : public QObject {
    Q_OBJECT

  public:
    explicit RuntimeState(QObject* application);

    /// The running runtime's state; null before start_runtime.
    static RuntimeState* find();

    void add_exit_routine(void (*routine)()) { exit_routines_.push_back(routine); }
    [[nodiscard]] const std::vector<void (*)()>& exit_routines() const { return exit_routines_; }

    std::map<std::uint32_t, LoadedWindow>& windows() { return windows_; }
    [[nodiscard]] LoadedWindow* window(std::uint32_t number);
    /// The loaded control `control` of window `window`, the window itself for its own
    /// control number; null when not loaded.
    [[nodiscard]] QWidget* widget(std::uint32_t window, std::uint32_t control);
    [[nodiscard]] const ControlLayout* control_layout(std::uint32_t window, std::uint32_t control);

    /// The loop of run_message_loop while it runs; it ends when the last window goes.
    void set_message_loop(QEventLoop* loop) { message_loop_ = loop; }
    /// Takes a window out of the list and ends the loops that wait for it.
    void unload(std::uint32_t number);

  private:
    std::vector<void (*)()> exit_routines_;
    std::map<std::uint32_t, LoadedWindow> windows_;
    QEventLoop* message_loop_ = nullptr;
};

/// Runs `work` on the UI thread and returns when it is done; runs it directly on the UI
/// thread. Does nothing when the runtime is not running.
void run_on_ui_thread(const std::function<void()>& work);

QString to_qstring(const Text& text);
Text from_qstring(const QString& text);
/// True when from_qstring keeps every letter of `text`: none becomes "?" or another letter.
bool has_exact_form(const QString& text);
/// A UTF-8 literal of a layout, shown as the code page 936 text it stands for.
QString layout_qstring(std::string_view utf8);
