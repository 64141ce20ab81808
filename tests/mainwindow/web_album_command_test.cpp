#include "mainwindow/web_album_command.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "dialogs/web_album_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_bar.h"
#include "support/program_fixture.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

using Script = std::function<int(QDialog&)>;

// Two albums "A" and "B" of one picture each.
class WebProgram : public TestProgram {
 public:
  WebProgram() {
    WriteOptions();
    WriteDatabase({Album(1, "A"), Album(2, "B")}, {Entry(1, 1, Picture("pics/a.jpg", {64, 48}), "Заголовок"),
                                                   Entry(2, 1, Picture("pics/b.jpg"))});
    Start();
  }
  QString Target() const { return Path("web"); }
  QToolButton* Button() { return Window().Tools().Button("WebAlbumButton"); }
};

// Fills the dialog: the folder through the program's chooser or typed, and presses a button.
Script Fill(const QString& typed, bool save = true, std::function<void(WebAlbumDialog&)> more = {}) {
  return [=](QDialog& dialog) {
    auto& web = dynamic_cast<WebAlbumDialog&>(dialog);
    if (!typed.isNull()) web.FolderEdit()->setText(typed);
    if (more) more(web);
    if (!save) return int(QDialog::Rejected);
    web.SaveButton()->click();
    return dialog.result();
  };
}

}  // namespace

class WebAlbumCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void ButtonBesideTheExport() {
    WebProgram p;
    QToolButton* button = p.Button();
    QVERIFY(button != nullptr);
    QCOMPARE(button->accessibleName(), QStringLiteral("Сохранить альбомы как веб-страницу"));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->isEnabled());
    // In a window wide enough for the whole toolbar: just left of the export.
    p.Window().resize(1400, 700);
    QTRY_VERIFY(button->isVisible());
    const QToolButton* export_button = p.Window().Tools().Button(ToolCommand::kExport);
    QVERIFY(export_button->isVisible());
    QVERIFY(button->geometry().right() < export_button->geometry().left());
    QVERIFY(export_button->geometry().left() - button->geometry().right() <= 4);
  }

  void CancelledDialogWritesNothing() {
    WebProgram p;
    p.dialogs.dialog_scripts = {Fill(p.Target(), false)};
    p.Button()->click();
    QVERIFY(p.dialogs.dialog_scripts.isEmpty());
    QVERIFY(!p.Window().WebAlbum().Running());
    QVERIFY(!QFileInfo::exists(p.Target()));
  }

  // The folder from the program's own chooser; every album is written, and one message says so.
  void WritesAllAlbums() {
    WebProgram p;
    p.dialogs.folders = {p.Target()};
    p.dialogs.dialog_scripts = {Fill(QString(), true, [](WebAlbumDialog& web) {
      web.AllButton()->setChecked(true);
      web.findChild<QPushButton*>(QStringLiteral("WebAlbumChooseFolder"))->click();
    })};
    p.Button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.dialogs.shown.isEmpty(), 60000);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("готов")), qPrintable(p.dialogs.shown[0]));
    for (const char* file : {"index.html", "album-1/1.html", "album-1/1.jpg", "album-2/1.html"})
      QVERIFY2(QFileInfo::exists(p.Target() + "/" + file), file);
  }

  // A folder of someone else's files is refused, and said so.
  void ForeignFolderRefused() {
    WebProgram p;
    p.WriteFile(QStringLiteral("web/letter.txt"), "письмо");
    p.dialogs.dialog_scripts = {Fill(p.Target())};
    p.Button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!p.dialogs.shown.isEmpty(), 60000);
    QVERIFY2(p.dialogs.shown[0].contains(QStringLiteral("не пуста")), qPrintable(p.dialogs.shown[0]));
    QVERIFY(!QFileInfo::exists(p.Target() + "/index.html"));
  }

  // The open album is ticked and only the ticked go; the boxes start as the defaults say.
  void DialogChoices() {
    WebProgram p;
    WebAlbumDialog dialog({{1, "A"}, {2, "B"}}, 2, p.dialogs, WindowTheme{});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Веб-альбом"));
    QVERIFY(dialog.TickedButton()->isChecked());
    QCOMPARE(dialog.Selection(), std::vector<int>{2});
    QCOMPARE(dialog.LongSide(), 2048);
    QVERIFY(dialog.Sounds());
    QVERIFY(!dialog.KeepLocation());
    dialog.AlbumList()->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.Selection(), (std::vector<int>{1, 2}));
    dialog.PrivacyBox()->setChecked(false);
    QVERIFY(dialog.KeepLocation());
    dialog.SizeBox()->setCurrentIndex(3);
    QCOMPARE(dialog.LongSide(), 0);
    dialog.AllButton()->setChecked(true);
    QVERIFY(dialog.Selection().empty());

    WebAlbumDialog none({{1, "A"}}, 0, p.dialogs, WindowTheme{});
    QVERIFY(none.AllButton()->isChecked());
    // Without a folder it stays open and says why.
    none.SaveButton()->click();
    QCOMPARE(none.result(), int(QDialog::Rejected));
    QVERIFY(p.dialogs.shown.last().contains(QStringLiteral("не указана")));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::WebAlbumCommandTest)
#include "web_album_command_test.moc"
