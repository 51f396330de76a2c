#pragma once

#include <QObject>
#include <optional>

/// Makes a double click on the widget it filters act as one click. Qt turns a second press
/// that comes within the desktop's double-click interval and distance into a double-click
/// event; that event never reaches the widget, and neither does a press that follows it
/// within the same interval, so a quick third click is part of the same double click.
/// Single clicks further apart than the interval reach the widget as before.
class DoubleClickFilter : public QObject {
  public:
    explicit DoubleClickFilter(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::optional<quint64> last_taken_press_;  ///< its event time, in ms
};
