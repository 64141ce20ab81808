#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "mainwindow/main_window.h"
#include "mainwindow/thumbnail_sheet.h"
#include "store/records.h"
#include "store/store_reader.h"
#include "support/scripted_dialogs.h"

namespace kadrion {

enum class Way {
  kLeftClick,
  kRightClick,
  kEmptySheet,
  kEnter,
  kScrollBarRelease,
  kAlbumSwitch,
  kToolbar,
  kClose
};

}  // namespace kadrion

Q_DECLARE_METATYPE(kadrion::Way)

namespace kadrion {
namespace {

// A program with two albums: album 1 holds a.jpg, b.jpg and c.jpg titled A, B and C.
class Program {
 public:
  explicit Program(const QByteArray& options = {}) {
    QFile ini(dir_.filePath("PhotoOptions.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Settings]\r\nVersion=3.0\r\nWindowWidth=900\r\nWindowHeight=650\r\n" + options);
    ini.close();
    std::vector<AlbumRecord> records(2);
    records[0].AlbumKey = 1;
    records[0].AlbumName = "One";
    records[1].AlbumKey = 2;
    records[1].AlbumName = "Two";
    std::vector<PhotoEntry> entries;
    const char* names[] = {"a.jpg", "b.jpg", "c.jpg", "beach.jpg"};
    for (int i = 0; i < 4; ++i) {
      QImage image(8, 6, QImage::Format_RGB32);
      image.fill(Qt::gray);
      image.save(dir_.filePath(names[i]));
      PhotoEntry entry;
      entry.AlbumKey = i < 3 ? 1 : 2;
      entry.PictureNumber = i < 3 ? i + 1 : 1;
      entry.FileName = dir_.filePath(names[i]).toStdString();
      entry.Title = i < 3 ? std::string(1, static_cast<char>('A' + i)) : "Beach";
      entry.Description = i < 3 ? "" : "sunset";
      entries.push_back(entry);
    }
    QFile db(dir_.filePath("Photos.dat"));
    db.open(QIODevice::WriteOnly);
    const std::string bytes = PackDatabase(records, entries);
    db.write(bytes.data(), static_cast<qint64>(bytes.size()));
    db.close();
    window_ = std::make_unique<MainWindow>(dir_.path(), dialogs);
    window_->show();
    window_->OpenAlbumFromList(1);
  }

  MainWindow& Window() { return *window_; }
  QLineEdit* Edit(int i) { return window_->findChild<QLineEdit*>(QString("Edit%1").arg(i)); }
  std::string Title(int key, int number) {
    return FindPicture(dir_.filePath("Photos.dat").toStdString(), key, number).value().Title;
  }
  std::string Description(int key, int number) {
    return FindPicture(dir_.filePath("Photos.dat").toStdString(), key, number).value().Description;
  }
  // A left click on a cell: the press, then the click.
  void Click(int cell) {
    window_->CellMouseDown(cell);
    window_->SelectCell(cell);
  }

  ScriptedDialogs dialogs;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

class CaptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void SelectingLoadsTexts() {
    Program p;
    p.Click(1);
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("B"));
    QCOMPARE(p.Window().State().SelectedIndex, 1);
    QCOMPARE(p.Window().Sheet()->SelectedCell(), 1);
    QVERIFY(!p.Window().State().CaptionsDirty);
    p.Edit(1)->setText("typed");
    QVERIFY(p.Window().State().CaptionsDirty);
  }

  void WaysOfLeavingAPicture_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("title_after");  // what the title edit shows afterwards
    QTest::addColumn<int>("selected_after");
    QTest::newRow("left click on another cell") << Way::kLeftClick << "C" << 2;
    QTest::newRow("right click on another cell") << Way::kRightClick << "new" << 2;
    QTest::newRow("click on the empty sheet") << Way::kEmptySheet << "" << -1;
    QTest::newRow("Enter in an edit") << Way::kEnter << "new" << 0;
    QTest::newRow("mouse released on the scroll bar") << Way::kScrollBarRelease << "new" << 0;
    QTest::newRow("album switch") << Way::kAlbumSwitch << "" << -1;
    QTest::newRow("toolbar button") << Way::kToolbar << "new" << 0;
    QTest::newRow("closing the window") << Way::kClose << "new" << 0;
  }
  void WaysOfLeavingAPicture() {
    QFETCH(Way, way);
    QFETCH(QString, title_after);
    QFETCH(int, selected_after);
    Program p;
    p.Click(0);
    p.Edit(1)->setText("new");
    switch (way) {
      case Way::kLeftClick:
        p.Click(2);
        break;
      case Way::kRightClick:
        p.Window().CellMouseDown(2);
        break;
      case Way::kEmptySheet:
        p.Window().Panel2Click();
        break;
      case Way::kEnter:
        QTest::keyClick(p.Edit(2), Qt::Key_Return);
        break;
      case Way::kScrollBarRelease:
        QTest::mouseClick(p.Window().findChild<QScrollBar*>("ScrollBar1"), Qt::LeftButton);
        break;
      case Way::kAlbumSwitch: {
        auto* selector = p.Window().findChild<QComboBox*>("ComboBoxEx2");
        selector->setCurrentIndex(1);
        p.Window().ComboBoxEx2Click(1);
        break;
      }
      case Way::kToolbar:
        p.Window().findChild<QToolButton*>("SpeedButton9")->click();
        break;
      case Way::kClose:
        p.Window().close();
        break;
    }
    QCOMPARE(p.Title(1, 1), std::string("new"));
    QCOMPARE(p.Title(1, 3), std::string("C"));
    QCOMPARE(p.Edit(1)->text(), title_after);
    QCOMPARE(p.Window().State().SelectedIndex, selected_after);
    QVERIFY(!p.Window().State().CaptionsDirty);
    QVERIFY(p.dialogs.shown.isEmpty());
  }

  void SoundToggleDoesNotStore() {
    Program p;
    p.Click(0);
    p.Edit(1)->setText("new");
    p.Window().findChild<QToolButton*>("SpeedButton6")->click();
    QCOMPARE(p.Title(1, 1), std::string("A"));
    QVERIFY(p.Window().State().CaptionsDirty);
  }

  // Declining at mouse-down must not put the old texts into the newly selected picture.
  void DeclinedEditsStayWithTheirPicture() {
    Program p("AskSave=0\r\n");
    p.Click(0);
    p.Edit(1)->setText("edited A");
    p.dialogs.answers = {false, true};  // No at mouse-down, Yes in the selection
    p.Click(1);
    QCOMPARE(p.dialogs.shown, (QStringList{"Сохранить изменения?", "Сохранить изменения?"}));
    QCOMPARE(p.Title(1, 1), std::string("edited A"));
    QCOMPARE(p.Title(1, 2), std::string("B"));
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("B"));
  }

  void DeclinedEditsStayPending() {
    Program p("AskSave=0\r\n");
    p.Click(0);
    p.Edit(1)->setText("x");
    p.dialogs.answers = {false};
    QVERIFY(!p.Window().StorePendingCaptions());
    QVERIFY(p.Window().State().CaptionsDirty);
    QCOMPARE(p.Title(1, 1), std::string("A"));
    p.dialogs.answers = {true};
    QVERIFY(p.Window().StorePendingCaptions());
    QCOMPARE(p.Title(1, 1), std::string("x"));
  }

  void UnstorableCaptionIsRefusedAndStaysPending() {
    Program p;
    p.Click(0);
    p.Edit(1)->setText("Праздник 🎉");
    QVERIFY(!p.Window().StorePendingCaptions());
    QCOMPARE(p.dialogs.shown.size(), 1);
    QVERIFY(p.dialogs.shown[0].contains("🎉"));
    QVERIFY(p.Window().State().CaptionsDirty);
    QCOMPARE(p.Title(1, 1), std::string("A"));
  }

  void FileNameInDescription() {
    Program p("FileNameDesc=1\r\n");
    auto* selector = p.Window().findChild<QComboBox*>("ComboBoxEx2");
    selector->setCurrentIndex(1);
    p.Window().ComboBoxEx2Click(1);
    p.Click(0);
    QCOMPARE(p.Edit(3)->text(), QStringLiteral("beach sunset"));
    p.Edit(3)->setText("beach evening");
    QVERIFY(p.Window().StorePendingCaptions());
    QCOMPARE(p.Description(2, 1), std::string("evening"));
  }

  // Holding the title's left button for two ticks on "Holiday" leaves "liday"; one tick of
  // the right button brings "Holiday" back. The shortened text is never stored.
  void TextScrollButtons() {
    Program p;
    p.Click(0);
    p.Edit(1)->setText("Holiday");
    QVERIFY(p.Window().StorePendingCaptions());
    p.Click(1);
    p.Click(0);
    auto* timer = p.Window().findChild<QTimer*>("Timer1");
    timer->setProperty("tag", 1);
    p.Window().Timer1Timer();
    p.Window().Timer1Timer();
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("liday"));
    QVERIFY(!p.Window().State().CaptionsDirty);
    timer->setProperty("tag", 2);
    p.Window().Timer1Timer();
    QCOMPARE(p.Edit(1)->text(), QStringLiteral("Holiday"));
    p.Edit(1)->setText("typed");
    timer->setProperty("tag", 1);
    p.Window().Timer1Timer();
    p.Click(1);
    QCOMPARE(p.Title(1, 1), std::string("Holiday"));
  }

  void CalendarWritesShortDate() {
    Program p;
    p.Click(0);
    p.dialogs.dates = {QDate(2003, 3, 25)};
    p.Window().findChild<QToolButton*>("SpeedButton2")->click();
    QCOMPARE(p.Edit(2)->text(), QStringLiteral("25.03.2003"));
    QVERIFY(p.Window().State().CaptionsDirty);
    p.dialogs.dates = {};
    p.Window().findChild<QToolButton*>("SpeedButton2")->click();
    QCOMPARE(p.dialogs.calendar_starts, (QList<QDate>{QDate(2003, 3, 25), QDate(2003, 3, 25)}));
  }

  void EscapeInAnEditClosesTheWindow() {
    Program p;
    p.Click(0);
    p.Edit(1)->setText("last words");
    QTest::keyClick(p.Edit(1), Qt::Key_Escape);
    QVERIFY(!p.Window().isVisible());
    QCOMPARE(p.Title(1, 1), std::string("last words"));
  }
};

}  // namespace kadrion

QTEST_MAIN(kadrion::CaptionsTest)
#include "captions_test.moc"
