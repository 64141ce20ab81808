// Every window on the screens laptops have: 1280 x 720 and 1366 x 768 at scale 1, 1920 x 1080 at 1.5
// and 1600 x 900 at 2. Each screen runs in a child process of its own (a screen's size and scale are
// fixed when the application starts), on Qt's offscreen platform: every control of each window lies
// inside the screen's work area and inside its window, and no two toolbar controls overlap.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/program.h"
#include "app/viewer_launcher.h"
#include "dialogs/about_window.h"
#include "dialogs/add_album_dialog.h"
#include "dialogs/export_wizard.h"
#include "dialogs/file_chooser_dialog.h"
#include "dialogs/folder_chooser.h"
#include "dialogs/medium_chooser.h"
#include "dialogs/next_version_window.h"
#include "dialogs/picture_properties.h"
#include "dialogs/properties_window.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/web_album_dialog.h"
#include "mainwindow/album_view.h"
#include "mainwindow/tool_bar.h"
#include "options/options_file.h"
#include "platform/user_dialogs.h"
#include "support/picture_facts.h"
#include "support/program_fixture.h"
#include "viewer/viewer_window.h"
#include "widgets/toolbar_more.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr const char* kScreens[] = {"1280x720@1", "1366x768@1", "1920x1080@1.5", "1600x900@2"};

// What of `window` lies outside the screen's work area (with its frame; the main window's client
// area, which may fill the work area as a maximised window does) or outside the window itself: every
// shown control but those inside a scroll area's view, which scroll into sight.
QStringList Outside(QWidget& window, bool with_frame = true) {
  QStringList problems;
  const QRect work = window.screen()->availableGeometry();
  if (!work.contains(with_frame ? window.frameGeometry() : window.geometry())) {
    problems.append(QString("%1: window %2,%3 %4x%5 outside the work area %6x%7")
                        .arg(window.objectName())
                        .arg(window.frameGeometry().x())
                        .arg(window.frameGeometry().y())
                        .arg(window.frameGeometry().width())
                        .arg(window.frameGeometry().height())
                        .arg(work.width())
                        .arg(work.height()));
  }
  const QRect inside = window.rect();
  for (QWidget* control : window.findChildren<QWidget*>()) {
    // A control of a pixel is a keyboard sink kept out of sight on purpose (the viewer's Edit4).
    if (!control->isVisibleTo(&window) || control->isWindow() || control->width() * control->height() <= 1)
      continue;
    bool scrolled = false;
    for (QWidget* up = control->parentWidget(); up && up != &window; up = up->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
      if (area && up == area->viewport()) scrolled = true;
    }
    if (scrolled) continue;
    const QRect place(control->mapTo(&window, QPoint()), control->size());
    if (!inside.contains(place)) {
      problems.append(QString("%1: %2 (%3) at %4,%5 %6x%7 outside %8x%9")
                          .arg(window.objectName(), control->objectName(), control->metaObject()->className())
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height())
                          .arg(inside.width())
                          .arg(inside.height()));
    }
  }
  return problems;
}

}  // namespace

// The checks, on the one screen this process has.
class OnScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void SmallWindows_data() {
    QTest::addColumn<QString>("window");
    for (const char* name :
         {"settings", "export start", "export albums", "export folder", "properties", "file chooser",
          "folder chooser", "add album", "rename", "about", "next version", "media", "web album"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void SmallWindows() {
    QFETCH(QString, window);
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const OptionsFile options(dir.filePath("PhotoOptions.ini").toStdString());
    QWidget anchor;
    anchor.setGeometry(QApplication::primaryScreen()->availableGeometry());
    std::unique_ptr<QWidget> shown;
    if (window == "settings") shown = std::make_unique<SettingsDialog>(options, dialogs);
    if (window == "export start")
      shown = std::make_unique<ExportStartDialog>(WindowTheme{}, [] { return true; });
    if (window == "export albums") {
      std::vector<QString> albums;
      for (int i = 0; i < 40; ++i) albums.push_back(QString("Альбом %1").arg(i));
      shown = std::make_unique<ExportAlbumsDialog>(albums, WindowTheme{});
    }
    if (window == "export folder") shown = std::make_unique<ExportFolderDialog>(dialogs, WindowTheme{});
    if (window == "properties") shown = std::make_unique<PropertiesWindow>(test::SomeFacts(), WindowTheme{});
    if (window == "file chooser")
      shown =
          std::make_unique<FileChooserDialog>(FileChoice{kPicturesFilters, true, true}, dir.path(), &anchor);
    if (window == "folder chooser") shown = std::make_unique<FolderChooser>(&anchor);
    if (window == "add album") shown = std::make_unique<AddAlbumDialog>(dialogs, WindowTheme{});
    if (window == "rename") shown = std::make_unique<RenameDialog>(dialogs, WindowTheme{});
    if (window == "about") shown = std::make_unique<AboutWindow>([](const QUrl&) { return true; });
    if (window == "next version") shown = std::make_unique<NextVersionWindow>(dir.filePath("none.htm"));
    if (window == "media") {
      shown = std::make_unique<MediumChooser>(QStringList{"/media/anna/STICK", "/media/anna/CARD"},
                                              WindowTheme{});
    }
    if (window == "web album") {
      std::vector<WebAlbumDialog::Album> albums;
      for (int i = 0; i < 40; ++i) albums.push_back({i + 1, QString("Альбом %1").arg(i)});
      shown = std::make_unique<WebAlbumDialog>(albums, 1, dialogs, WindowTheme{});
    }
    QVERIFY(shown);
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    // Placed as the program places its small windows: centred on the work area (the choosers over the
    // window they are opened from, as the program opens them).
    CentreOnScreen(*shown, anchor);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    QStringList problems = Outside(*shown);
    // Centred as it is shown, at its own size: not placed by a size it had before its layout set it.
    const QPoint off =
        shown->frameGeometry().center() - QApplication::primaryScreen()->availableGeometry().center();
    if (off.manhattanLength() > 30)
      problems.append(
          QString("%1: centred %2,%3 off the work area's centre").arg(window).arg(off.x()).arg(off.y()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
  }

  // The main window over the work area, an album open: its toolbar keeps every command, on the
  // bar or in "Ещё", and nothing overlaps; the viewer's caption panel fits too.
  void MainWindowAndViewer() {
    TestProgram p;
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    // Nearly the whole work area, as a window left large is stored (the frame comes around it).
    p.WriteOptions({}, work.size() - QSize(20, 40));
    std::vector<PhotoEntry> entries;
    for (int i = 0; i < 4; ++i) entries.push_back(p.Entry(1, i + 1, p.Picture(QString("p%1.jpg").arg(i))));
    p.WriteDatabase({p.Album(1, "Море")}, entries);
    MainWindow& window = p.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Album().OpenAlbum(1);
    QVERIFY(p.WaitForCells());
    QStringList problems = Outside(window, false);
    ToolBar& tools = window.Tools();
    std::vector<QWidget*> shown = {tools.AlbumSelector(), tools.SearchEdit()};
    for (QWidget* control : tools.TabOrder()) shown.push_back(control);
    std::erase_if(shown, [](QWidget* control) { return !control->isVisible(); });
    for (size_t i = 0; i < shown.size(); ++i) {
      for (size_t j = i + 1; j < shown.size(); ++j) {
        if (shown[i]->geometry().intersects(shown[j]->geometry()))
          problems.append(shown[i]->objectName() + " over " + shown[j]->objectName());
      }
    }
    for (QToolButton* button : tools.Buttons()) {
      if (!button->isVisible() && !std::ranges::count(tools.More()->Taken(), button))
        problems.append(button->objectName() + " neither on the bar nor in «Ещё»");
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    emit p.Sheet().CellDoubleClicked(0);
    ViewerWindow* viewer = p.Running().Viewers().OpenViewerWindow();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    problems = Outside(*viewer, false);
    // The slide show's interval box, which is no command for "Ещё", finds room on the viewer's bar
    // (which spans the screen) beside every control.
    viewer->ToggleSlideShow();
    QWidget* bar = viewer->findChild<QWidget*>("Panel1");
    QVERIFY(bar && bar->findChild<QWidget*>("SpinEdit1")->isVisible());
    std::vector<QWidget*> on_bar;
    for (const char* name :
         {"SpeedButton1", "SpeedButton2", "SpeedButton4", "SpinEdit1", "Label1", "SpeedButton6", "ComboBox1"})
      on_bar.push_back(bar->findChild<QWidget*>(name));
    for (size_t i = 0; i < on_bar.size(); ++i) {
      if (!on_bar[i]->isVisible() || !bar->rect().contains(on_bar[i]->geometry()))
        problems.append(on_bar[i]->objectName() + " not shown on the viewer's bar");
      for (size_t j = i + 1; j < on_bar.size(); ++j) {
        if (on_bar[i]->geometry().intersects(on_bar[j]->geometry()))
          problems.append(on_bar[i]->objectName() + " over " + on_bar[j]->objectName());
      }
    }
    viewer->ToggleSlideShow();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    viewer->close();
  }
};

// The table of screens: each runs OnScreenTest in a child process on that screen.
class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryWindowFits_data() {
    QTest::addColumn<QString>("screen");
    for (const char* screen : kScreens) QTest::newRow(screen) << QString::fromLatin1(screen);
  }
  void EveryWindowFits() {
    QFETCH(QString, screen);
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--screen", screen});
    QVERIFY(child.waitForFinished(240'000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
  }
};

}  // namespace kadrion

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const qsizetype at = arguments.indexOf("--screen");
  if (at < 0 || at + 1 >= arguments.size()) {
    QApplication app(argc, argv);
    kadrion::ScreensTest test;
    return QTest::qExec(&test, argc, argv);
  }
  // "WxH@scale": the screen's pixels and the desktop's scale.
  const QString screen = arguments.at(at + 1);
  const QStringList size = screen.section('@', 0, 0).split('x');
  QTemporaryDir config_dir;
  const QString config = config_dir.filePath("screen.json");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(QString(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                 .arg(size.value(0), size.value(1))
                 .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  qputenv("QT_SCALE_FACTOR", screen.section('@', 1).toLatin1());
  arguments.remove(at, 2);
  std::vector<QByteArray> kept;
  for (const QString& argument : arguments) kept.push_back(argument.toLocal8Bit());
  std::vector<char*> pointers;
  for (QByteArray& argument : kept) pointers.push_back(argument.data());
  int kept_count = static_cast<int>(pointers.size());
  QApplication app(kept_count, pointers.data());
  kadrion::OnScreenTest test;
  return QTest::qExec(&test, kept_count, pointers.data());
}

#include "screens_test.moc"
