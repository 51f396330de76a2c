#pragma once

#include <QCoreApplication>

/// Makes the toolkit speak Chinese like the program's own texts, whatever the system's
/// language: Qt's own translations (standard buttons, the save dialog, edit menus), the
/// few file-type names that they lack, and the Chinese names of file types. Translators
/// live as children of `application`. Without Qt's translations installed, Qt's texts
/// stay in English.
void use_chinese_toolkit_texts(QCoreApplication& application);
