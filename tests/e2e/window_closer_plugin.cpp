/*
 * Polls the application's top-level windows every 100 ms from a timer owned by the object that
 * create returns for the key "lr_window_closer". The first visible window holding a QPlainTextEdit
 * named "监控编辑框" whose text contains '>' is closed, and polling stops.
 */
#include "window_closer_plugin.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

namespace {

class WindowCloser : public QObject {
  public:
    // The timer starts in the constructor, so polling begins as soon as create hands the object
    // out.
    WindowCloser() {
        timer_.callOnTimeout(this, &WindowCloser::look);
        timer_.start(100);
    }

  private:
    void look() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* monitor = window->findChild<QPlainTextEdit*>(QString::fromUtf8("监控编辑框"));
            if (window->isVisible() && monitor != nullptr &&
                monitor->toPlainText().contains(QLatin1Char('>'))) {
                // The timer stops before the close, so no later tick can close a second matching
                // window.
                timer_.stop();
                window->close();  // as the title bar's close button does
                return;
            }
        }
    }

    QTimer timer_;
};

}  // namespace

QObject* WindowCloserPlugin::create(const QString& key, const QString& /*parameters*/) {
    if (key != QLatin1String("lr_window_closer")) {
        return nullptr;
    }
    return std::make_unique<WindowCloser>().release();
}
