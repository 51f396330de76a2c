#include "toolkit_language.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <array>
#include <cstring>
#include <memory>

namespace {

/// The kinds of entry that the save dialog's file list names itself; Qt's Chinese catalog
/// has no translation of them. Files are named by their type's description instead.
class FileKindTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    [[nodiscard]] QString translate(const char* context, const char* source_text,
                                    const char* /*disambiguation*/, int /*n*/) const override {
        struct Kind {
            const char* english;
            const char* chinese;
        };
        static constexpr std::array kinds{Kind{"Folder", "文件夹"}, Kind{"Drive", "驱动器"},
                                          Kind{"Shortcut", "快捷方式"}, Kind{"Unknown", "未知"}};
        if (context == nullptr || source_text == nullptr ||
            std::strcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        for (const Kind& kind : kinds) {
            if (std::strcmp(source_text, kind.english) == 0) {
                return QString::fromUtf8(kind.chinese);
            }
        }
        return {};
    }
    [[nodiscard]] bool isEmpty() const override { return false; }
};

}  // namespace

void use_chinese_toolkit_texts(QCoreApplication& application) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // File type descriptions follow the default locale.
    QLocale::setDefault(chinese);
    QCoreApplication::installTranslator(
        std::make_unique<FileKindTranslator>(&application).release());
    auto qt_texts = std::make_unique<QTranslator>(&application);
    if (qt_texts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt_texts.release());
    }
}
