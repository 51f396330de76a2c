#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "runtime_state.h"
#include "save_file_request.h"

namespace {

/// The zero-separated pieces of a filter list, up to its closing double zero.
QStringList filter_pieces(const Bytes& list) {
    QStringList pieces;
    const std::string& bytes = list.str();
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] != '\0') {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        pieces.append(to_qstring(Text(std::string_view(bytes).substr(start, end - start))));
        start = end + 1;
    }
    return pieces;
}

/// One pair of the classic filter list in Qt's terms.
struct NameFilter {
    QString filter;     ///< "description (patterns)", the form Qt takes
    QString name;       ///< the description, simplified, as the list shows it
    QString extension;  ///< of the first pattern ("*.mp4" gives "mp4"); empty for "*.*"
};

/// The extension of the first of the blank-separated `patterns`.
QString first_pattern_extension(const QString& patterns) {
    const QString suffix =
        patterns.simplified().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('.'), -1);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString()
                                                                                  : suffix;
}

/// The pairs of the list; the patterns are separated by ";" in the classic list and by
/// blanks in Qt's.
std::vector<NameFilter> name_filters(const Bytes& list) {
    const QStringList pieces = filter_pieces(list);
    std::vector<NameFilter> filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString patterns = pieces[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.push_back({pieces[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'),
                           pieces[i].simplified(), first_pattern_extension(patterns)});
    }
    return filters;
}

bool show_dialog(SaveFileRequest& request) {
    QWidget* owner = QWidget::find(static_cast<WId>(request.owner));
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The classic dialog asks nothing before replacing a file unless told to.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.title.empty()) {
        dialog.setWindowTitle(to_qstring(request.title));
    }
    if (!request.initial_folder.empty()) {
        dialog.setDirectory(to_qstring(request.initial_folder));
    }
    const std::vector<NameFilter> filters = name_filters(request.filter_list);
    int selected = 0;
    if (!filters.empty()) {
        QStringList qt_filters;
        for (const NameFilter& filter : filters) {
            qt_filters.append(filter.filter);
        }
        // The list shows each description as the caller gives it, as the classic dialog
        // does, without Qt's copy of the patterns after it.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(qt_filters);
        selected = std::clamp(request.filter_index, 1, static_cast<int>(filters.size())) - 1;
        dialog.selectNameFilter(qt_filters[selected]);
    }
    if (request.default_extension.has_value()) {
        if (!request.default_extension->empty()) {
            dialog.setDefaultSuffix(to_qstring(*request.default_extension));
        } else if (!filters.empty()) {
            dialog.setDefaultSuffix(filters[static_cast<std::size_t>(selected)].extension);
            // The dialog names the chosen filter by what its list shows.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog, &filters](const QString& shown) {
                                 const auto chosen = std::find_if(
                                     filters.begin(), filters.end(),
                                     [&](const NameFilter& f) { return f.name == shown; });
                                 if (chosen != filters.end()) {
                                     dialog.setDefaultSuffix(chosen->extension);
                                 }
                             });
        }
    }
    dialog.selectFile(to_qstring(to_text(request.name_buffer)));

    QString chosen;
    while (true) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return false;
        }
        chosen = QDir::toNativeSeparators(dialog.selectedFiles().front());
        if (has_exact_form(chosen)) {
            break;
        }
        // The caller takes paths in code page 936: a letter without a form there would
        // silently name another file. The user picks another name instead.
        QMessageBox::warning(&dialog, dialog.windowTitle(),
                             layout_qstring("所选文件名中含有无法以代码页 936 表示的字符，"
                                            "请换一个文件名。"));
    }
    const Text path = from_qstring(chosen);
    // The path and its terminating zero must fit the caller's buffer.
    if (path.size() + 1 > request.name_buffer.size()) {
        return false;
    }
    std::string& buffer = request.name_buffer.str();
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::copy(path.bytes().begin(), path.bytes().end(), buffer.begin());
    // The system dialog leaves the chosen file's folder as the current directory.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

}  // namespace

bool get_save_file_name(SaveFileRequest& request) {
    bool confirmed = false;
    run_on_ui_thread([&] { confirmed = show_dialog(request); });
    return confirmed;
}
