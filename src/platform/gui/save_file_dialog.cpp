#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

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

/// Qt's form of each pair, "description (patterns)"; the patterns are separated by ";"
/// in the classic list and by blanks in Qt's.
QStringList name_filters(const Bytes& list) {
    const QStringList pieces = filter_pieces(list);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString patterns = pieces[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(pieces[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

/// The extension of a filter's first pattern ("*.mp4" gives "mp4"), empty for "*.*".
QString filter_extension(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !filter.endsWith(QLatin1Char(')'))) {
        return {};
    }
    const QStringList patterns =
        filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (patterns.isEmpty()) {
        return {};
    }
    const QString suffix = patterns.front().section(QLatin1Char('.'), -1);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString()
                                                                                  : suffix;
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
    const QStringList filters = name_filters(request.filter_list);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = std::clamp(request.filter_index, 1, static_cast<int>(filters.size()));
        dialog.selectNameFilter(filters[index - 1]);
    }
    if (request.default_extension.has_value()) {
        if (!request.default_extension->empty()) {
            dialog.setDefaultSuffix(to_qstring(*request.default_extension));
        } else {
            dialog.setDefaultSuffix(filter_extension(dialog.selectedNameFilter()));
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog](const QString& filter) {
                                 dialog.setDefaultSuffix(filter_extension(filter));
                             });
        }
    }
    dialog.selectFile(to_qstring(to_text(request.name_buffer)));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().front());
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
