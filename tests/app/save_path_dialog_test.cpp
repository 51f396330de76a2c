/*
 * Drives the save-file dialog and the main window's change-path button through real Qt dialogs. A
 * test arms when_shown before the click or call that opens a modal dialog, because that call
 * blocks until the dialog closes. The armed callback then fills, confirms or rejects the dialog
 * from inside its event loop. Callbacks for later dialogs are armed inside earlier ones, in the
 * order the dialogs appear. The tests check the save-path box in code page 936, the current
 * directory, and the byte list that build_filter_list makes.
 */
#include "save_path_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "codepage.h"
#include "controls.h"
#include "process_directories.h"
#include "window_texts.h"

namespace {

/// Runs `act` on the first shown modal widget of type T (other modal widgets are waited out).
template <typename T>
void when_shown(std::function<void(T*)> act, int tries = 500) {
    // Polls every 10 ms, so 500 tries give up after about five seconds. The callback is moved from
    // one timer to the next. If the tries run out, act never runs and the test's later checks
    // fail.
    QTimer::singleShot(10, [act = std::move(act), tries]() mutable {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(modal);
        } else if (tries > 0) {
            when_shown<T>(std::move(act), tries - 1);
        }
    });
}

// Qt's widget-based file dialog names its name field fileNameEdit; findChild gives null if there
// is no such child.
QLineEdit* name_box(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

QString to_q(const Text& text) {
    return QString::fromStdString(gbk_to_utf8(text));
}

// Each '|' becomes a zero byte and one more zero ends the list, so "a|*.a" gives a, 0, *.a, 0, 0,
// seven bytes. A trailing '|' adds no empty part, "||" keeps an empty part between, and an empty
// filter gives an empty string.
TEST(FilterListTest, PartsEachEndInZeroAndTheLastInTwo) {
    const struct {
        const char* filter;
        std::string list;
    } cases[] = {
        {"a|*.a", std::string("a\0*.a\0\0", 7)},
        {"a|*.a|", std::string("a\0*.a\0\0", 7)},
        {"a||*.a", std::string("a\0\0*.a\0\0", 8)},
        {"|x", std::string("\0x\0\0", 4)},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_filter_list(Text(c.filter)).str(), c.list) << c.filter;
    }
}

class ChangePathTest : public testing::Test {
  protected:
    // The dialog may move the current directory, so it is saved here and put back in TearDown.
    // "old" in the save box shows whether a test's outcome changed it.
    void SetUp() override {
        window_ = start_main_window();
        ASSERT_NE(window_, nullptr);
        before_ = current_directory();
        write_control_text(main_window::save_path_box, Text("old"));
    }
    void TearDown() override { set_current_directory(before_); }
    void click_change_path() {
        QTest::mouseClick(window_->findChild<QPushButton*>(QString::fromUtf8("按钮_菜单6")),
                          Qt::LeftButton);
    }

    QMainWindow* window_ = nullptr;
    Text before_;
    QTemporaryDir folder_;
};

TEST_F(ChangePathTest, ConfirmedPathGoesIntoTheSaveBoxAndTheDirectoryStays) {
    QString title;
    QString shown_folder;
    QString shown_name;
    QStringList shown_filters;
    QStringList texts;
    const QString chosen = QDir(folder_.path()).absoluteFilePath(QString::fromUtf8("录像.mp4"));
    // Armed before the click, which blocks in the dialog until it closes. Return in the name field
    // confirms the typed full path.
    when_shown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        shown_folder = dialog->directory().absolutePath();
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; i < types->count(); ++i) {
            shown_filters.append(types->itemText(i));
        }
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
            texts.append(button->text());
        }
        shown_name = name_box(dialog)->text();
        name_box(dialog)->setText(chosen);
        QTest::keyClick(name_box(dialog), Qt::Key_Return);
    });
    click_change_path();
    EXPECT_EQ(title, QString::fromUtf8("请选择保存地址"));
    // The dialog opens at the program's run directory, with video.mp4 as the name and exactly one
    // filter.
    EXPECT_EQ(shown_folder, to_q(run_directory()));
    EXPECT_EQ(shown_name, QString("video.mp4"));
    EXPECT_EQ(shown_filters.join(QLatin1Char('|')).toStdString(), "视频文件（*.mp4）");
    // "查找范围：", "文件名称(&N)：", "文件类型：", "保存(&S)", "取消"
    EXPECT_EQ(texts.size(), 5);
    for (const QString& text : texts) {
        EXPECT_TRUE(reads_as_chinese(text)) << text.toStdString();
    }
    EXPECT_EQ(read_control_text(main_window::save_path_box), utf8_to_gbk(chosen.toStdString()));
    EXPECT_EQ(current_directory(), before_);
}

// A name with a letter that code page 936 lacks would reach the box as another name ("?"
// in its place): the dialog says so and asks again, and the name then chosen is taken.
TEST_F(ChangePathTest, ANameWithALetterOutsideCodePage936IsRefusedAndAskedForAgain) {
    const QString refused = QDir(folder_.path()).absoluteFilePath(QString::fromUtf8("x_ñ.mp4"));
    const QString taken = QDir(folder_.path()).absoluteFilePath(QString::fromUtf8("x_n.mp4"));
    QString warning;
    when_shown<QFileDialog>([&](QFileDialog* dialog) {
        name_box(dialog)->setText(refused);
        // The warning's callback is armed before Return, which brings up the warning. The second
        // dialog's callback is armed before the warning is accepted. This way each callback is
        // already waiting when its dialog shows.
        when_shown<QMessageBox>([&](QMessageBox* box) {
            warning = box->text();
            when_shown<QFileDialog>([&](QFileDialog* again) {
                name_box(again)->setText(taken);
                QTest::keyClick(name_box(again), Qt::Key_Return);
            });
            box->accept();
        });
        QTest::keyClick(name_box(dialog), Qt::Key_Return);
    });
    click_change_path();
    EXPECT_NE(warning.indexOf(QString::fromUtf8("代码页 936")), -1) << warning.toStdString();
    EXPECT_EQ(read_control_text(main_window::save_path_box), utf8_to_gbk(taken.toStdString()));
}

// Rejecting the dialog brings up an information box instead of a path. The box is closed through
// its OK button so that the click can return.
TEST_F(ChangePathTest, CancelledDialogTellsTheUserAndKeepsTheBox) {
    QString box_title;
    QString box_text;
    QString ok;
    bool title_whole = false;
    when_shown<QFileDialog>([&](QFileDialog* dialog) {
        when_shown<QMessageBox>([&](QMessageBox* box) {
            box_title = box->windowTitle();
            box_text = box->text();
            ok = box->button(QMessageBox::Ok)->text();
            title_whole = title_shows_whole(*box);
            box->button(QMessageBox::Ok)->click();
        });
        dialog->reject();
    });
    click_change_path();
    EXPECT_EQ(box_title, QString::fromUtf8("信息："));
    EXPECT_EQ(box_text, QString::fromUtf8("更改地址失败"));
    EXPECT_TRUE(reads_as_chinese(ok)) << ok.toStdString();
    EXPECT_TRUE(title_whole);
    EXPECT_EQ(read_control_text(main_window::save_path_box), Text("old"));
    EXPECT_EQ(current_directory(), before_);
}

TEST_F(ChangePathTest, DefaultsAndKeepingTheDialogsDirectory) {
    const Text start = utf8_to_gbk(folder_.path().toStdString());
    ASSERT_TRUE(set_current_directory(start));
    ASSERT_TRUE(QDir(folder_.path()).mkdir("sub"));
    const QString chosen = QDir(folder_.path()).absoluteFilePath("sub/notes");

    // With keep false the current directory goes back to start after the dialog. With keep true it
    // stays where the dialog ended, in the folder sub.
    for (const bool keep : {false, true}) {
        QString title;
        QString shown_folder;
        QString selected_filter;
        qsizetype shown_name_length = 0;
        when_shown<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            shown_folder = dialog->directory().absolutePath();
            selected_filter = dialog->selectedNameFilter();
            shown_name_length = name_box(dialog)->text().size();
            name_box(dialog)->setText(chosen);
            QTest::keyClick(name_box(dialog), Qt::Key_Return);
        });
        // A name longer than the buffer is cut to fit with its terminating zero.
        const Text path =
            save_file_dialog(window_handle(main_window::number), std::nullopt, std::nullopt,
                             Text(std::string(600, 'n')), std::nullopt, 0, keep);
        EXPECT_EQ(title, QString::fromUtf8("保存文件"));
        EXPECT_EQ(shown_folder, to_q(start));
        EXPECT_EQ(selected_filter, QString::fromUtf8("TXT文档(*.txt)"));
        // 511 characters plus the terminating zero fill the buffer.
        EXPECT_EQ(shown_name_length, 511);
        // notes has no extension, so the preselected filter's .txt is added to it.
        EXPECT_EQ(path, utf8_to_gbk(chosen.toStdString() + ".txt"));
        EXPECT_EQ(
            current_directory(),
            keep ? utf8_to_gbk(QDir(folder_.path()).absoluteFilePath("sub").toStdString()) : start);
        ASSERT_TRUE(set_current_directory(start));
    }

    QString selected_filter;
    when_shown<QFileDialog>([&](QFileDialog* dialog) {
        selected_filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    // With 2 instead of 0 as the sixth argument, the all-files filter is preselected. A rejected
    // dialog returns an empty Text.
    EXPECT_EQ(save_file_dialog(0, std::nullopt, std::nullopt, Text(), std::nullopt, 2), Text());
    EXPECT_EQ(selected_filter, QString::fromUtf8("所有文件(*.*)"));
}

}  // namespace
