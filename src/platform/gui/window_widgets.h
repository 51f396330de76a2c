#pragma once

#include <QLabel>
#include <QMainWindow>
#include <cstdint>

#include "window_layout.h"

/// The top-level widget of a loaded window. Closing it from its title bar (or the window
/// manager) goes through destroy_window, so the will-be-destroyed event runs first.
class LayoutWindow : public QMainWindow {
  public:
    explicit LayoutWindow(std::uint32_t number) : number_(number) {}

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::uint32_t number_;
};

/// A label without background that shows its text as plain text and reports the right
/// mouse button's release.
class TransparentLabel : public QLabel {
  public:
    TransparentLabel(QWidget* parent, MouseHandler on_right_release);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    MouseHandler on_right_release_;
};
