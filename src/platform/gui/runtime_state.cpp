/*
 * Keeps the runtime's shared state in an object parented to the application and found again by its
 * object name. Windows are looked up by number and count as gone once Qt has deleted their widget.
 * Unloading a window ends the loops waiting on it. Also carries work over to the UI thread and
 * converts between code page 936 text and Qt strings.
 */
#include "runtime_state.h"

#include <QCoreApplication>
#include <QThread>

#include "codepage.h"

namespace {
constexpr const char* state_name = "live_recorder_runtime";
}

RuntimeState::RuntimeState(QObject* application) : QObject(application) {
    setObjectName(state_name);
}

RuntimeState* RuntimeState::find() {
    auto* application = QCoreApplication::instance();
    return application == nullptr
               ? nullptr
               : application->findChild<RuntimeState*>(state_name, Qt::FindDirectChildrenOnly);
}

LoadedWindow* RuntimeState::window(std::uint32_t number) {
    const auto found = windows_.find(number);
    // An entry whose widget Qt has already deleted reads as not loaded, but this lookup leaves it
    // in the map.
    return found == windows_.end() || found->second.widget.isNull() ? nullptr : &found->second;
}

QWidget* RuntimeState::widget(std::uint32_t window, std::uint32_t control) {
    LoadedWindow* loaded = this->window(window);
    if (loaded == nullptr) {
        return nullptr;
    }
    // Checked before the control map, so the window's own number always addresses the window
    // itself.
    if (control == loaded->layout->control_number) {
        return loaded->widget.data();
    }
    const auto found = loaded->controls.find(control);
    return found == loaded->controls.end() ? nullptr : found->second.widget;
}

const ControlLayout* RuntimeState::control_layout(std::uint32_t window, std::uint32_t control) {
    LoadedWindow* loaded = this->window(window);
    if (loaded == nullptr) {
        return nullptr;
    }
    const auto found = loaded->controls.find(control);
    return found == loaded->controls.end() ? nullptr : found->second.layout;
}

void RuntimeState::unload(std::uint32_t number) {
    const auto found = windows_.find(number);
    if (found == windows_.end()) {
        return;
    }
    if (found->second.modal_loop != nullptr) {
        found->second.modal_loop->quit();
    }
    windows_.erase(found);
    // Only the removal of the last window ends the main loop; run_message_loop then sees the empty
    // map and returns.
    if (windows_.empty() && message_loop_ != nullptr) {
        message_loop_->quit();
    }
}

void run_on_ui_thread(const std::function<void()>& work) {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    // Like a message sent to another thread's window: the caller waits until the UI
    // thread has handled it.
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

QString to_qstring(const Text& text) {
    return QString::fromStdU16String(gbk_to_utf16(text));
}

Text from_qstring(const QString& text) {
    return utf16_to_gbk(text.toStdU16String());
}

bool has_exact_form(const QString& text) {
    // A round trip: a letter without a code page 936 form comes back different, so the comparison
    // fails.
    return to_qstring(from_qstring(text)) == text;
}

QString layout_qstring(std::string_view utf8) {
    return to_qstring(text_literal(utf8));
}
