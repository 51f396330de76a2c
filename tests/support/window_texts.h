#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QString>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

/// True when `text` reads as Chinese: it holds a Chinese character and no Latin letter
/// beyond a mnemonic such as "(&S)" or a shortcut after a tab.
inline bool reads_as_chinese(const QString& text) {
    QString words = text.section(QLatin1Char('\t'), 0, 0);
    words.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    bool chinese = false;
    for (const QChar c : words) {
        if (c.isLetter() && c.unicode() < 0x80) {
            return false;
        }
        chinese = chinese || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
    }
    return chinese;
}

/// True when a title bar as wide as `window`, with the window icon and the minimise,
/// maximise and close buttons laid out by the style, shows the whole title in bold.
inline bool title_shows_whole(const QWidget& window) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.rect = QRect(0, 0, window.width(),
                     window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.text = window.windowTitle();
    const QRect label = window.style()->subControlRect(QStyle::CC_TitleBar, &bar,
                                                       QStyle::SC_TitleBarLabel, &window);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(bar.text) <= label.width();
}
