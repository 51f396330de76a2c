/*
 * Drives the runtime's modal dialogs from inside themselves: each test registers a callback with
 * when_modal_shown, then makes the blocking call, and the callback inspects the dialog's widgets,
 * records what it saw, and closes it with a click, a key or reject. The checks cover message box
 * titles, icons, buttons and answers; Chinese text in edit menus, file kinds and the save dialog;
 * the clipboard set from the UI thread and from a worker; and how get_save_file_name fills the
 * request's name buffer and moves the current directory. The runtime is started once for the whole
 * suite.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "codepage.h"
#include "gui_runtime.h"
#include "runtime_fixture.h"
#include "save_file_request.h"
#include "window_texts.h"

namespace {

class DialogsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { start_test_runtime(); }
};

TEST_F(DialogsTest, MessageBoxDefaultTitleButtonsAndAnswer) {
    // Each case pairs the flags and title passed in with the title that must be shown, the button
    // to press, the number message_box must then return, and the icon.
    struct Case {
        int flags;
        const char* title;
        const char* expected_title;
        QMessageBox::StandardButton press;
        int expected_answer;
        QMessageBox::Icon icon;
    };
    // An empty title shows the default title; flags 0 give an Ok button answering 1, 4|32 give a
    // question box whose No answers 7, and 1|16 give a critical box whose Cancel answers 2.
    const Case cases[] = {
        {0, "", "信息：", QMessageBox::Ok, 1, QMessageBox::NoIcon},
        {4 | 32, "问题", "问题", QMessageBox::No, 7, QMessageBox::Question},
        {1 | 16, "", "信息：", QMessageBox::Cancel, 2, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        bool buttons_chinese = true;
        bool title_whole = false;
        // The callback is registered before the call, since message_box does not return until the
        // callback clicks a button.
        when_modal_shown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            for (QAbstractButton* button : box->buttons()) {
                buttons_chinese = buttons_chinese && reads_as_chinese(button->text());
            }
            title_whole = title_shows_whole(*box);
            box->button(c.press)->click();
        });
        EXPECT_EQ(message_box(text_literal("更改地址失败"), c.flags, text_literal(c.title)),
                  c.expected_answer);
        EXPECT_EQ(title, QString::fromUtf8(c.expected_title));
        EXPECT_EQ(text, QString::fromUtf8("更改地址失败"));
        EXPECT_EQ(icon, c.icon);
        // In every case the message is set as plain text, so markup in it would be shown
        // literally.
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_TRUE(buttons_chinese) << c.flags;
        EXPECT_TRUE(title_whole) << c.title;
    }
}

TEST_F(DialogsTest, EditBoxMenusAndFileKindsAreChinese) {
    QLineEdit line;
    QPlainTextEdit box;
    // createStandardContextMenu gives the menu to the caller, so each one is held in a unique_ptr
    // and freed after the loop.
    for (const std::unique_ptr<QMenu>& menu :
         {std::unique_ptr<QMenu>(line.createStandardContextMenu()),
          std::unique_ptr<QMenu>(box.createStandardContextMenu())}) {
        for (const QAction* action : menu->actions()) {
            // Separators carry no text, so they are the only exemption.
            EXPECT_TRUE(action->isSeparator() || reads_as_chinese(action->text()))
                << action->text().toStdString();
        }
    }

    // The kinds that the save dialog's file list shows.
    QTemporaryDir folder;
    QFile video(QDir(folder.path()).absoluteFilePath("a.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    // Checks the file-kind names the save dialog's file list shows: a folder and an mp4 file.
    const QFileIconProvider kinds;
    EXPECT_EQ(kinds.type(QFileInfo(folder.path())).toStdString(), "文件夹");
    EXPECT_TRUE(kinds.type(QFileInfo(video)).contains(QString::fromUtf8("视频")))
        << kinds.type(QFileInfo(video)).toStdString();
}

TEST_F(DialogsTest, ClipboardTakesTextAlsoFromAWorker) {
    set_clipboard_text(text_literal("http://直播/a.m3u8"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("http://直播/a.m3u8"));
    // An empty Text leaves the clipboard holding an empty string.
    set_clipboard_text(Text());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

    std::atomic<bool> done = false;
    start_thread([&] {
        set_clipboard_text(Text("from a worker"));
        done = true;
    });
    // Pumps events while waiting for the worker, then checks the text it left.
    while (!done) {
        process_events();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("from a worker"));
}

// Builds a save request for the given folder with one mp4 filter and a zero-filled name buffer of
// buffer_size bytes that starts with video.mp4; the buffer size limits the path get_save_file_name
// may write back.
SaveFileRequest mp4_request(const QString& folder, int buffer_size = 512) {
    SaveFileRequest request;
    request.title = text_literal("请选择保存地址");
    request.initial_folder = utf8_to_gbk(folder.toStdString());
    // The filter list is name and pattern pairs, each ended by a zero byte, with one more zero
    // ending the list; the explicit length keeps those zeros: 4 + 7 + 1 + 5 + 1 + 1 = 19.
    request.filter_list = Bytes(std::string("\xCA\xD3\xC6\xB5(*.mp4)\0*.mp4\0\0", 19));
    std::string name(static_cast<std::size_t>(buffer_size), '\0');
    // Overwrites the first 9 bytes, the length of video.mp4, and leaves the rest zero so the
    // buffer keeps its full size.
    name.replace(0, 9, "video.mp4");
    request.name_buffer = Bytes(name);
    request.default_extension = Text();
    return request;
}

TEST_F(DialogsTest, SaveDialogConfirmedGivesPathAndMovesTheCurrentDirectory) {
    QTemporaryDir folder;
    QTemporaryDir other;
    ASSERT_TRUE(QDir(folder.path()).mkdir("子目录"));
    const QString before = QDir::currentPath();
    SaveFileRequest request = mp4_request(folder.path());

    QString title;
    QString shown_name;
    QString shown_folder;
    when_modal_shown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        shown_folder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            ADD_FAILURE() << "no file name box";
            dialog->reject();
            return;
        }
        shown_name = name->text();
        // Typed without extension: the selected filter's is added.
        name->setText(QString::fromUtf8("子目录/录像"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // Returns true once Return accepts the typed name.
    ASSERT_TRUE(get_save_file_name(request));
    EXPECT_EQ(title, QString::fromUtf8("请选择保存地址"));
    EXPECT_EQ(shown_name, QString("video.mp4"));
    EXPECT_EQ(shown_folder, QDir(folder.path()).absolutePath());
    const QString expected =
        QDir(folder.path()).absoluteFilePath(QString::fromUtf8("子目录/录像.mp4"));
    // The full absolute path comes back in the buffer, converted with utf8_to_gbk, and the buffer
    // stays 512 bytes rather than shrinking to the path's length.
    EXPECT_EQ(to_text(request.name_buffer), utf8_to_gbk(expected.toStdString()));
    EXPECT_EQ(request.name_buffer.size(), 512U);
    // The current directory moves to the folder of the saved file, here 子目录, so the test restores
    // it afterwards.
    EXPECT_EQ(QDir::currentPath(),
              QDir(folder.path()).absoluteFilePath(QString::fromUtf8("子目录")));
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST_F(DialogsTest, SaveDialogIsChineseAndListsFilterNamesAsGiven) {
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    SaveFileRequest request = mp4_request(folder.path());
    // "视频(*.mp4)" with "*.mp4", then "文本" with "*.txt;*.log".
    request.filter_list =
        Bytes(std::string("\xCA\xD3\xC6\xB5(*.mp4)\0*.mp4\0\xCE\xC4\xB1\xBE\0*.txt;*.log\0\0", 36));

    QStringList shown_filters;
    QStringList texts;
    when_modal_shown([&](QWidget* modal) {
        auto* combo = modal->findChild<QComboBox*>("fileTypeCombo");
        auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
        if (combo == nullptr || name == nullptr) {
            ADD_FAILURE() << "no filter list or file name box";
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        for (int i = 0; i < combo->count(); ++i) {
            shown_filters.append(combo->itemText(i));
        }
        for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            texts.append(modal->findChild<QLabel*>(label)->text());
        }
        for (const QAbstractButton* button : modal->findChild<QDialogButtonBox*>()->buttons()) {
            texts.append(button->text());
        }
        // The user picks the second type: its extension goes to a name typed without one.
        QTest::keyClick(combo, Qt::Key_Down);
        name->setText(QString::fromUtf8("笔记"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    ASSERT_TRUE(get_save_file_name(request));
    // Filter names are shown as given, so the second one appears without its patterns added.
    EXPECT_EQ(shown_filters.join(QLatin1Char('|')).toStdString(), "视频(*.mp4)|文本");
    // The three labels plus the button box's buttons make five texts, so the box must hold exactly
    // two buttons.
    EXPECT_EQ(texts.size(), 5);
    for (const QString& text : texts) {
        EXPECT_TRUE(reads_as_chinese(text)) << text.toStdString();
    }
    // 笔记 gets .txt, the first pattern of the second type's *.txt;*.log.
    EXPECT_EQ(
        to_text(request.name_buffer),
        utf8_to_gbk(
            QDir(folder.path()).absoluteFilePath(QString::fromUtf8("笔记.txt")).toStdString()));
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST_F(DialogsTest, SaveDialogCancelledOrPathTooLongGivesFalse) {
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    SaveFileRequest request = mp4_request(folder.path());
    // Rejecting the dialog leaves the buffer untouched, so it still reads video.mp4.
    when_modal_shown([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(get_save_file_name(request));
    EXPECT_EQ(to_text(request.name_buffer), Text("video.mp4"));

    // A 12-byte buffer cannot hold the folder's absolute path plus video.mp4, so even an accepted
    // dialog gives false and the current directory stays where it was.
    SaveFileRequest small = mp4_request(folder.path(), 12);
    when_modal_shown([](QWidget* modal) {
        QTest::keyClick(modal->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
    });
    EXPECT_FALSE(get_save_file_name(small));
    EXPECT_EQ(QDir::currentPath(), before);
}

}  // namespace
