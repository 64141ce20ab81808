/*
 * Tests for the program's small windows. The pure text and size helpers of the properties window
 * are checked against tables of worked values. The rename, add-album, background, about,
 * next-version and properties windows are built one at a time and checked for sizes, texts and
 * dialog results. ScriptedDialogs records the messages a window shows, and lambdas passed to
 * constructors record what a window asks for. Decoding, folder listing and format counting finish
 * asynchronously, so the tests wait for them with the QTRY macros rather than at once.
 */
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <memory>
#include <optional>

#include "dialogs/about_window.h"
#include "dialogs/add_album_dialog.h"
#include "dialogs/background_window.h"
#include "dialogs/export_wizard.h"
#include "dialogs/file_chooser_dialog.h"
#include "dialogs/folder_chooser.h"
#include "dialogs/next_version_window.h"
#include "dialogs/picture_preview.h"
#include "dialogs/picture_properties.h"
#include "dialogs/properties_window.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/settings_dialog.h"
#include "options/options_file.h"
#include "picture/fitted_picture.h"
#include "picture/pool_gate.h"
#include "support/accessibility_walk.h"
#include "support/picture_facts.h"
#include "support/scripted_dialogs.h"
#include "widgets/window_theme.h"

namespace kadrion {
class SmallWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row fits a natural size into a 100 by 100 box, keeping its proportions. A 300x200 picture
  // scales by a third to 100x66.67, which rounds to 67. The 200x5 row gives 2.5, and the expected
  // 2 shows that a half rounds to even. The 10x6 row shows that small pictures are scaled up, and
  // a zero size gives an invalid QSize.
  void PictureSize_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("wide") << QSize(300, 200) << QSize(100, 67);
    QTest::newRow("tall") << QSize(200, 300) << QSize(67, 100);
    QTest::newRow("square") << QSize(40, 40) << QSize(100, 100);
    QTest::newRow("half goes to even") << QSize(200, 5) << QSize(100, 2);
    QTest::newRow("small grows") << QSize(10, 6) << QSize(100, 60);
    QTest::newRow("no size") << QSize(0, 0) << QSize();
  }
  void PictureSize() {
    QFETCH(QSize, natural);
    QFETCH(QSize, shown);
    QCOMPARE(PropertiesPictureSize(natural), shown);
  }

  // The text shows whole kilobytes, found by dividing by 1024 and dropping the fraction, followed
  // by the byte count. So 1023 gives 0 and 20480 gives 20. For 3000000000, the division gives
  // 2929687.5, shown as 2929687; this value is beyond the 32-bit range, so it must not be cut
  // short.
  void Texts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("under a kilobyte") << qint64(1023) << QStringLiteral("Размер: 0 Кб   (1023)");
    QTest::newRow("20 kilobytes") << qint64(20480) << QStringLiteral("Размер: 20 Кб   (20480)");
    QTest::newRow("above 2 GB") << qint64(3'000'000'000)
                                << QStringLiteral("Размер: 2929687 Кб   (3000000000)");
  }
  void Texts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(PropertiesSizeText(bytes), text);
    // The dimensions text does not depend on the row, so it is checked with one fixed size.
    QCOMPARE(PropertiesDimensionsText(QSize(300, 200)), QStringLiteral("Размеры: 300 X 200"));
  }

  // The path text breaks after 25 UTF-16 units, and p25 is exactly that long, so one more
  // character lands alone on the second line.
  void PathSplit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    const QString p25 = QStringLiteral("/home/anna/Фото/море/1.jp");
    QTest::newRow("25 on one line") << p25 << p25;
    QTest::newRow("26 broken after the 25th") << p25 + "g" << p25 + "\ng";
    // The emoji takes units 25 and 26, and a break after unit 25 would split the pair. The
    // expected text instead puts the break after the whole emoji.
    QTest::newRow("a wide character is not cut") << QStringLiteral("/home/anna/Фото/море/123😀.jpg")
                                                 << QStringLiteral("/home/anna/Фото/море/123😀\n.jpg");
  }
  void PathSplit() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(PropertiesPathText(path), shown);
  }

  // OK is enabled only while the edit holds text: typing one key enables it, and Backspace empties
  // the edit and disables it again.
  void RenameDialogOkFollowsTheEdit() {
    ScriptedDialogs dialogs;
    RenameDialog dialog(dialogs, WindowTheme{});
    QCOMPARE(dialog.objectName(), QStringLiteral("TForm5"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Переименовать альбом"));
    QCOMPARE(dialog.size(), QSize(572, 143));
    QVERIFY(dialog.NameEdit()->text().isEmpty());
    QVERIFY(!dialog.OkButton()->isEnabled());
    QTest::keyClick(dialog.NameEdit(), Qt::Key_A);
    QVERIFY(dialog.OkButton()->isEnabled());
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Backspace);
    QVERIFY(!dialog.OkButton()->isEnabled());
    // One character is a name.
    dialog.NameEdit()->setText(QStringLiteral("Я"));
    // A one-character name is accepted, and AlbumName returns the edit's text as typed.
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.AlbumName(), QStringLiteral("Я"));
  }

  // A name the database cannot hold keeps the dialog open, as typed, with the reason.
  void RenameDialogRefusesAnUnstorableName() {
    // Exactly one recorded message means one refusal notice, and that notice names the emoji. The
    // result is still Rejected, the value a dialog has until it is accepted.
    ScriptedDialogs dialogs;
    RenameDialog dialog(dialogs, WindowTheme{});
    dialog.NameEdit()->setText(QStringLiteral("Море 😀"));
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY2(dialogs.shown[0].contains(QStringLiteral("😀")), qPrintable(dialogs.shown[0]));
    QCOMPARE(dialog.NameEdit()->text(), QStringLiteral("Море 😀"));
  }

  // ShownSize limits the width to 542. A 1084x400 picture halves to 542x200, 5420x1000 shrinks
  // tenfold to 542x100, and the narrower 271x100 is left at its size. The client column gives the
  // window size expected in each case; with no picture, it is 542x364.
  void BackgroundWindowSizes_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("none") << QSize() << QSize(542, 364) << QSize();
    QTest::newRow("wider: scaled to the width") << QSize(1084, 400) << QSize(542, 200) << QSize(542, 200);
    QTest::newRow("far wider: the whole of it") << QSize(5420, 1000) << QSize(542, 100) << QSize(542, 100);
    QTest::newRow("narrower: drawn at its size") << QSize(271, 100) << QSize(542, 200) << QSize(271, 100);
  }
  void BackgroundWindowSizes() {
    QFETCH(QSize, picture);
    QFETCH(QSize, client);
    QFETCH(QSize, shown);
    // With no picture, the image stays null and the window has nothing to draw; otherwise the
    // image is filled at the shown size.
    QImage image;
    if (picture.isValid()) {
      QCOMPARE(BackgroundWindow::ShownSize(picture), shown);
      image = QImage(shown, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
    }
    BackgroundWindow window(image, picture);
    QCOMPARE(window.windowTitle(), QStringLiteral("Текущий фон"));
    QCOMPARE(window.size(), client);
    QCOMPARE(window.NoBackgroundLabel()->text(), QStringLiteral("Фон не выбран"));
    QCOMPARE(window.NoBackgroundLabel()->pos(), QPoint(184, 176));
    // With a picture, its control covers the whole client area at the shown size; without one, the
    // control is hidden and only the label remains.
    if (shown.isValid()) {
      QCOMPARE(window.PictureControl()->geometry(), QRect(QPoint(0, 0), client));
      QCOMPARE(window.PictureControl()->pixmap().size(), shown);
    } else {
      QVERIFY(window.PictureControl()->isHidden());
    }
  }

  // The chooser's preview shows the picture under the cursor fitted to the preview, decoded off the
  // interface thread; a file that is no picture leaves it empty.
  void ChooserPreviewDecodesOffTheThread() {
    // This is a real 400x100 picture. The second file below is named like a JPEG but holds text,
    // so it cannot decode.
    QTemporaryDir dir;
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::darkBlue);
    const QString picture = dir.filePath("wide.bmp");
    QVERIFY(wide.save(picture, "BMP"));
    const QString text = dir.filePath("notes.jpg");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    DecodeService decoder;
    FileChooserDialog dialog(FileChoice{{kPictureFilter}, false, true}, dir.path());
    QLabel& preview = *dialog.Preview();
    preview.setFrameStyle(QFrame::NoFrame);
    AttachPicturePreview(dialog, &preview, decoder);
    {
      // While the gate exists, the preview must still be empty right after the emit, which shows
      // the picture is not decoded on the emitting thread.
      PoolGate gate(decoder);
      emit dialog.CurrentFileChanged(picture);
      QVERIFY(preview.pixmap().isNull());
    }
    // The 400x100 picture fitted into the preview comes out at half scale, 200x50.
    QTRY_COMPARE(preview.pixmap().size(), QSize(200, 50));
    auto* fitted = preview.findChild<FittedPicture*>();
    QVERIFY(fitted);
    // Ready tells when a decode has finished. The preview is empty right after the change to the
    // text file and is still empty after its answer. So the old picture is dropped at once, and a
    // failed decode puts nothing back.
    QSignalSpy answered(fitted, &FittedPicture::Ready);
    emit dialog.CurrentFileChanged(text);
    QVERIFY(preview.pixmap().isNull());
    QTRY_COMPARE(answered.count(), 1);
    QVERIFY(preview.pixmap().isNull());
  }

  // A click on the label accepts the window and hides it.
  void BackgroundWindowEndsOnAClick() {
    BackgroundWindow window(QImage{});
    window.show();
    QTest::mouseClick(window.NoBackgroundLabel(), Qt::LeftButton);
    QCOMPARE(window.result(), int(QDialog::Accepted));
    QVERIFY(!window.isVisible());
  }

  // The lambda records every URL the window asks to open and reports success. This lets the click
  // be checked without launching a mail program.
  void AboutWindowMailLink() {
    QList<QUrl> opened;
    auto* window = new AboutWindow([&](const QUrl& url) {
      opened.append(url);
      return true;
    });
    QCOMPARE(window->size(), QSize(424, 281));
    QCOMPARE(window->MailLink()->geometry(), QRect(96, 200, 273, 25));
    QCOMPARE(window->MailLink()->cursor().shape(), Qt::PointingHandCursor);
    window->show();
    QTest::mouseClick(window->MailLink(), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(window->MailLink()->palette().color(QPalette::WindowText), QColor(107, 209, 241));
    // The window is never deleted by the test. Once the button closes it, the QPointer turning
    // null shows that it deleted itself.
    QPointer<AboutWindow> alive(window);
    window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    QTRY_VERIFY(alive.isNull());  // closed windows are not kept
  }

  // The page is loaded into a browser that fills the whole window. A file that does not exist
  // makes the browser show that file's path instead.
  void NextVersionPage() {
    QTemporaryDir dir;
    const QString page = dir.filePath("nextversion.htm");
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p>Поиск по подписям</p></body></html>");
    file.close();
    NextVersionWindow window(page);
    QCOMPARE(window.windowTitle(), QStringLiteral("Дальнейшие разработки"));
    QCOMPARE(window.size(), QSize(600, 386));
    QCOMPARE(window.Browser()->geometry(), QRect(0, 0, 600, 386));
    QVERIFY(window.Browser()->toPlainText().contains(QStringLiteral("Поиск по подписям")));
    NextVersionWindow missing(dir.filePath("none.htm"));
    QVERIFY(missing.Browser()->toPlainText().contains(dir.filePath("none.htm")));
  }

  // A screen reader finds every control of each small window named, and every label's text.
  void ScreenReadersFindEverything_data() {
    // Each row names one window, and the test slot below builds it by that name.
    QTest::addColumn<QString>("window");
    for (const char* name :
         {"rename", "add album", "properties", "background", "about", "next version", "export start",
          "export albums", "export folder", "settings", "folder chooser", "file chooser"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void ScreenReadersFindEverything() {
    QFETCH(QString, window);
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // The options file lives in the temporary folder, so it goes away with that folder.
    const OptionsFile options((dir.filePath("PhotoOptions.ini")).toStdString());
    std::unique_ptr<QWidget> shown;
    if (window == "rename") shown = std::make_unique<RenameDialog>(dialogs, WindowTheme{});
    if (window == "add album") shown = std::make_unique<AddAlbumDialog>(dialogs, WindowTheme{});
    if (window == "properties") shown = std::make_unique<PropertiesWindow>(test::SomeFacts(), WindowTheme{});
    if (window == "background")
      shown = std::make_unique<BackgroundWindow>(QImage(40, 30, QImage::Format_RGB32));
    if (window == "about") shown = std::make_unique<AboutWindow>([](const QUrl&) { return true; });
    if (window == "next version") shown = std::make_unique<NextVersionWindow>(dir.filePath("none.htm"));
    if (window == "export start")
      shown = std::make_unique<ExportStartDialog>(WindowTheme{}, [] { return true; });
    if (window == "export albums") {
      shown = std::make_unique<ExportAlbumsDialog>(std::vector<QString>{"Море", "Горы"}, WindowTheme{});
    }
    if (window == "export folder") shown = std::make_unique<ExportFolderDialog>(dialogs, WindowTheme{});
    if (window == "settings") shown = std::make_unique<SettingsDialog>(options, dialogs);
    if (window == "folder chooser") shown = std::make_unique<FolderChooser>();
    std::optional<QSignalSpy> listed;
    // A folder is made first so the listing has an entry. The spy lets the walk wait for that
    // listing.
    if (window == "file chooser") {
      QDir(dir.path()).mkdir("Море");
      auto chooser =
          std::make_unique<FileChooserDialog>(FileChoice{kPicturesFilters, true, true}, dir.path());
      listed.emplace(chooser.get(), &FileChooserDialog::FolderListed);
      shown = std::move(chooser);
    }
    // A name that matches no branch leaves the pointer null and fails here.
    QVERIFY(shown);
    // Turning off delete-on-close means the window is deleted only by the unique_ptr that owns it.
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    shown->show();
    if (listed) QTRY_COMPARE(listed->count(), 1);  // the rows a screen reader reads are the entries
    const QStringList problems = test::AccessibilityProblems(shown.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  // While pictures of other formats are left out, the dialog counts them in the folder given and
  // offers to take them; once that is turned on it counts again and the offer goes. Counting looks
  // at the disk off the interface thread.
  void AddAlbumCountsOtherFormats() {
    // The top level holds a.jpg, the two HEIC files, d.png and e.jpeg, giving HEIC 2 (case is
    // ignored), JPEG 1 and PNG 1. So .jpg counts as a classic format, while .jpeg does not. With
    // subfolders on, s/f.heic raises HEIC to 3, and plain/g.jpg adds nothing.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("s");
    QDir(dir.path()).mkdir("plain");
    for (const char* name : {"a.jpg", "b.HEIC", "c.heic", "d.png", "e.jpeg", "s/f.heic", "plain/g.jpg"}) {
      QFile file(dir.filePath(QString::fromLatin1(name)));
      // The files are left empty, yet they still count, so counting goes by name and not by
      // content.
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedDialogs dialogs;
    AddAlbumDialog dialog(dialogs, WindowTheme{});
    bool allowed = false;
    int asked = 0;
    // The callback runs on each click of the all-formats button. It counts the calls and returns
    // `allowed`; false means the setting could not be stored.
    dialog.SetAllFormats(false, [&] {
      ++asked;
      return allowed;
    });
    // This gives the label's text only when both the label and the button would be shown, and an
    // empty string otherwise.
    const auto offered = [&dialog] {
      return dialog.OtherFormatsLabel()->isVisibleTo(&dialog) &&
                     dialog.AllFormatsButton()->isVisibleTo(&dialog)
                 ? dialog.OtherFormatsLabel()->text()
                 : QString();
    };
    dialog.FolderEdit()->setText(dir.path());
    // Every change to the folder or the subfolder box starts a new count, which is waited for
    // until Counting turns false.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QCOMPARE(offered(), QString::fromUtf8("В папке есть снимки других форматов: HEIC 2, JPEG 1, PNG 1."));
    dialog.SubfoldersBox()->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QCOMPARE(offered(), QString::fromUtf8("В папке есть снимки других форматов: HEIC 3, JPEG 1, PNG 1."));
    // A folder of the classic formats only: nothing to offer.
    dialog.FolderEdit()->setText(dir.filePath("plain"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QCOMPARE(offered(), QString());
    // Going back to the folder with other formats brings the offer back before the button is
    // tried.
    dialog.FolderEdit()->setText(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QVERIFY(!offered().isEmpty());
    // The setting could not be stored: the offer stays.
    dialog.AllFormatsButton()->click();
    QCOMPARE(asked, 1);
    QVERIFY(!offered().isEmpty());
    allowed = true;
    // Once the setting is stored, the dialog counts again and the offer goes. Unchecking
    // subfolders afterwards does not bring it back.
    dialog.AllFormatsButton()->click();
    QCOMPARE(asked, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QCOMPARE(offered(), QString());
    dialog.SubfoldersBox()->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Counting(), 20000);
    QCOMPARE(offered(), QString());
  }

  void PropertiesWindowShowsThePicture() {
    const PictureFacts facts = test::SomeFacts();
    // The window is made with new and deleted at the end.
    auto* window = new PropertiesWindow(facts, WindowTheme{});
    QCOMPARE(window->objectName(), QStringLiteral("TForm9"));
    QCOMPARE(window->windowTitle(), QStringLiteral("закат.jpg"));
    QCOMPARE(window->size(), QSize(325, 172));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // A 300x200 picture is shown at 100x67 in this label, the same size PictureSize gives for
    // those dimensions.
    QCOMPARE(window->PictureLabel()->geometry(), QRect(8, 8, 100, 67));
    QCOMPARE(window->DimensionsLabel()->text(), QStringLiteral("Размеры: 300 X 200"));
    QCOMPARE(window->SizeLabel()->text(), QStringLiteral("Размер: 20 Кб   (20480)"));
    // The break falls after the 25th character, right after the fourth letter of the file name.
    QCOMPARE(window->PathLabel()->text(), QStringLiteral("/home/anna/Фото/море/зака\nт.jpg"));
    QCOMPARE(window->PathLabel()->pos(), QPoint(128, 16));
    QVERIFY(window->PathLabel()->font().bold());
    // The labels that show data say it to a screen reader: the path whole, without the break.
    QCOMPARE(window->PathLabel()->accessibleName(), facts.path);
    QCOMPARE(window->PathLabel()->accessibleDescription(), QStringLiteral("Путь"));
    QCOMPARE(window->DimensionsLabel()->accessibleName(), window->DimensionsLabel()->text());
    QCOMPARE(window->SizeLabel()->accessibleName(), window->SizeLabel()->text());
    delete window;
  }
};

}  // namespace kadrion

// QTEST_MAIN creates the application the widgets need. It runs each private slot, with every _data
// slot supplying its test's rows.
QTEST_MAIN(kadrion::SmallWindowsTest)
#include "small_windows_test.moc"
