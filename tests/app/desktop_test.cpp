// The real program under a real X server and window manager: Xvfb on a free display with
// openbox, the kadrion binary copied into temporary program folders, xdotool and xprop to look.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "options/option_keys.h"
#include "options/options_file.h"
#include "store/album_export.h"
#include "store/records.h"
#include "store/store_reader.h"

namespace kadrion {
namespace {

constexpr int kStartMs = 15000;  // a start takes about a second; sanitizers make it slower
constexpr QSize kScreen{1280, 1024};

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private:
  // Runs a helper tool on the test's display and returns what it printed, or "" on failure.
  QString Tool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env_);
    tool.start(program, arguments);
    if (!tool.waitForFinished(5000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
      return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
  }

  // The copy's windows on screen of one _NET_WM_WINDOW_TYPE ("NORMAL", "DIALOG", "SPLASH"; Qt
  // names the window's own type first).
  QStringList Windows(const QProcess& copy, const QString& type) {
    QStringList found;
    const QStringList ids =
        Tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(copy.processId())})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
      const QString types = Tool("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).section('=', 1).trimmed();
      if (types.section(',', 0, 0) == "_NET_WM_WINDOW_TYPE_" + type) found.append(id);
    }
    return found;
  }

  // The client area of a window on the screen.
  QRect Geometry(const QString& id) {
    QRect rect;
    for (const QString& line : Tool("xwininfo", {"-id", id}).split('\n')) {
      const int value = line.section(':', 1).trimmed().toInt();
      if (line.contains("Absolute upper-left X:")) rect.moveLeft(value);
      if (line.contains("Absolute upper-left Y:")) rect.moveTop(value);
      if (line.contains("Width:")) rect.setWidth(value);
      if (line.contains("Height:")) rect.setHeight(value);
    }
    return rect;
  }

  // A program folder of its own holding a copy of the program, as a user's folder would.
  std::unique_ptr<QTemporaryDir> ProgramFolder(const QByteArray& options = {}) {
    auto folder = std::make_unique<QTemporaryDir>();
    const QString program = qEnvironmentVariable("KADRION_BINARY_DIR") + "/src/app/kadrion";
    if (!QFile::copy(program, folder->filePath("kadrion"))) return nullptr;
    if (!options.isEmpty()) {
      QFile file(folder->filePath("PhotoOptions.ini"));
      if (!file.open(QIODevice::WriteOnly) || file.write(options) != options.size()) return nullptr;
    }
    return folder;
  }

  std::unique_ptr<QProcess> Start(const QTemporaryDir& folder, const QStringList& arguments = {}) {
    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(env_);
    copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy->start(folder.filePath("kadrion"), arguments);
    return copy;
  }

  // Closes the main window the way a user does, through the window manager (Alt+F4). A key
  // that arrives before the window manager has activated the window is lost: then again.
  bool CloseMainWindow(QProcess& copy) {
    for (int attempt = 0; attempt < 5 && copy.state() == QProcess::Running; ++attempt) {
      const QStringList main = Windows(copy, "NORMAL");
      if (main.size() != 1) return false;
      Tool("xdotool", {"windowactivate", "--sync", main.first()});
      Tool("xdotool", {"key", "alt+F4"});
      copy.waitForFinished(2000);
    }
    return copy.state() == QProcess::NotRunning && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
  }

  // Proves that the running copy has dealt with everything it was sent before: its main window is
  // minimized, and a later start from the same folder (which asks the running copy to bring its
  // window back) is heard only after what came earlier. Whatever an earlier message or the start
  // itself would have put on screen is there once the window is back.
  bool CaughtUp(const QString& program, const QProcess& copy) {
    const QStringList main = Windows(copy, "NORMAL");
    if (main.size() != 1) return false;
    Tool("xdotool", {"windowminimize", "--sync", main.first()});
    if (!Windows(copy, "NORMAL").isEmpty()) return false;
    QProcess later;
    later.setProcessEnvironment(env_);
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(program, {});
    if (!later.waitForFinished(kStartMs) || later.exitCode() != 0) return false;
    return QTest::qWaitFor([&] { return Windows(copy, "NORMAL") == main; }, kStartMs);
  }

  static QRect StoredPlace(const QTemporaryDir& folder) {
    const OptionsFile options(folder.filePath("PhotoOptions.ini").toStdString());
    return QRect(Read(options, kWindowLeft), Read(options, kWindowTop),
                 Read(options, IntOption{"WindowWidth", 0}), Read(options, IntOption{"WindowHeight", 0}));
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) QSKIP("Xvfb is not installed");
    for (const char* tool : {"openbox", "xdotool", "xprop", "xwininfo"}) {
      QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);  // scripts/setup installs them
    }
    // -displayfd picks a free display and prints its number.
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    QVERIFY(xvfb_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xvfb_.canReadLine(), 10000);
    const QString display = ":" + QString::fromLatin1(xvfb_.readLine()).trimmed();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DISPLAY", display);
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("XDG_RUNTIME_DIR", runtime_.path());  // a QTemporaryDir is made 0700
    openbox_.setProcessEnvironment(env_);
    openbox_.start("openbox", {});
    QVERIFY(openbox_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"),
                             10000);
  }

  void cleanupTestCase() {
    for (QProcess* process : {&openbox_, &xvfb_}) {
      process->terminate();
      process->waitForFinished(5000);
    }
  }

  // Several starts at the same moment: exactly one runs, the others exit at once. Each round
  // kills the survivor, so the next round also meets the socket it left behind.
  void StartsAtOnce() {
    const auto folder = ProgramFolder("[Settings]\r\nVersion=3.0\r\n");
    QVERIFY(folder);
    for (int round = 0; round < 3; ++round) {
      std::vector<std::unique_ptr<QProcess>> copies;
      for (int i = 0; i < 6; ++i) copies.push_back(Start(*folder));
      const auto running = [&copies] {
        return std::count_if(copies.begin(), copies.end(),
                             [](const auto& copy) { return copy->state() != QProcess::NotRunning; });
      };
      QTRY_COMPARE_WITH_TIMEOUT(running(), 1, kStartMs);
      QProcess* runs = nullptr;
      for (const auto& copy : copies) {
        if (copy->state() != QProcess::NotRunning) {
          runs = copy.get();
          continue;
        }
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 0);
      }
      QTRY_COMPARE_WITH_TIMEOUT(Windows(*runs, "NORMAL").size(), 1, kStartMs);
      QCOMPARE(running(), 1);
      runs->kill();
      QVERIFY(runs->waitForFinished());
    }
  }

  // A second start brings the minimised first copy's main window back and exits without
  // touching its own folder.
  void SecondStartBringsFirstBack() {
    const auto first_folder = ProgramFolder("[Settings]\r\nVersion=3.0\r\n");
    const auto second_folder = ProgramFolder();
    QVERIFY(first_folder && second_folder);
    const auto first = Start(*first_folder);
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*first, "NORMAL").size(), 1, kStartMs);
    const QString main = Windows(*first, "NORMAL").first();
    Tool("xdotool", {"windowminimize", main});
    QTRY_VERIFY_WITH_TIMEOUT(Windows(*first, "NORMAL").isEmpty(), kStartMs);

    const auto second = Start(*second_folder);
    QVERIFY(second->waitForFinished(kStartMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(QDir(second_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"kadrion"});
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*first, "NORMAL"), QStringList{main}, kStartMs);
    QVERIFY(CloseMainWindow(*first));
  }

  // Another program listening where our socket goes neither keeps ours from starting nor loses
  // its socket.
  void SomeoneElsesSocket() {
    const auto folder = ProgramFolder("[Settings]\r\nVersion=3.0\r\n");
    QVERIFY(folder);
    QLocalServer other;
    QVERIFY(other.listen(runtime_.filePath("kadrion.socket")));
    const auto copy = Start(*folder);
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
    QVERIFY(other.isListening());
    QLocalSocket probe;
    probe.connectToServer(other.fullServerName());
    QVERIFY(probe.waitForConnected(1000));
    QVERIFY(CloseMainWindow(*copy));
  }

  // Three sessions under the window manager: the window opens where it was closed, and the
  // stored place does not move.
  void PlaceHoldsOverSessions() {
    const auto folder = ProgramFolder(
        "[Settings]\r\nVersion=3.0\r\nWindowLeft=50\r\nWindowTop=50\r\nWindowWidth=800\r\nWindowHeight="
        "600\r\n");
    QVERIFY(folder);
    QList<QRect> stored;
    for (int session = 0; session < 3; ++session) {
      const auto copy = Start(*folder);
      QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
      QTRY_COMPARE_WITH_TIMEOUT(Geometry(Windows(*copy, "NORMAL").first()), QRect(50, 50, 800, 600),
                                kStartMs);
      QVERIFY(CloseMainWindow(*copy));
      stored.append(StoredPlace(*folder));
    }
    qInfo() << "stored after each session:" << stored;
    QCOMPARE(stored, QList<QRect>(3, QRect(50, 50, 800, 600)));
  }

  // A stored place off the screen opens on it, and what is written back is on it too.
  void OffScreenPlaceOpensOnScreen_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("left 1500") << 1500 << 50;
    QTest::newRow("left 5000") << 5000 << 50;
    QTest::newRow("left -3000") << -3000 << 50;
    QTest::newRow("99999") << 99999 << 99999;
  }
  void OffScreenPlaceOpensOnScreen() {
    QFETCH(int, left);
    QFETCH(int, top);
    const auto folder =
        ProgramFolder(QStringLiteral("[Settings]\r\nVersion=3.0\r\nWindowLeft=%1\r\nWindowTop=%2\r\n"
                                     "WindowWidth=800\r\nWindowHeight=600\r\n")
                          .arg(left)
                          .arg(top)
                          .toLatin1());
    QVERIFY(folder);
    const auto copy = Start(*folder);
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
    const QRect screen(QPoint(0, 0), kScreen);
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(Geometry(Windows(*copy, "NORMAL").first())), kStartMs);
    QCOMPARE(Geometry(Windows(*copy, "NORMAL").first()).size(), QSize(800, 600));
    QVERIFY(CloseMainWindow(*copy));
    const QRect stored = StoredPlace(*folder);
    QVERIFY2(screen.contains(stored), qPrintable(QStringLiteral("%1,%2").arg(stored.x()).arg(stored.y())));
  }

  // `kadrion FOLDER` opens the add-album dialog with the folder in it; a later start with a folder
  // brings the running copy forward but stacks no second dialog on the one being answered.
  void FolderOnTheCommandLine() {
    const auto folder = ProgramFolder("[Settings]\r\nVersion=3.0\r\n");
    QVERIFY(folder);
    QVERIFY(QDir(folder->path()).mkpath("Море"));
    const auto copy = Start(*folder, {folder->filePath("Море")});
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "DIALOG").size(), 1, kStartMs);
    const QString dialog = Windows(*copy, "DIALOG").first();
    QCOMPARE(Tool("xdotool", {"getwindowname", dialog}).trimmed(), QString("Добавить новый альбом"));
    QCOMPARE(Windows(*copy, "NORMAL").size(), 1);

    const auto later = Start(*folder, {folder->filePath("Море")});
    QVERIFY(later->waitForFinished(kStartMs));
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(CaughtUp(folder->filePath("kadrion"), *copy));
    QCOMPARE(Windows(*copy, "DIALOG"), QStringList{dialog});

    Tool("xdotool", {"windowactivate", "--sync", dialog});
    Tool("xdotool", {"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(Windows(*copy, "DIALOG").isEmpty(), kStartMs);
    QVERIFY(CloseMainWindow(*copy));
  }

  // `kill` (SIGTERM) closes the program as its close button does: it ends normally and its
  // window's place is written.
  void TerminateClosesLikeTheCloseButton() {
    const auto folder = ProgramFolder(
        "[Settings]\r\nVersion=3.0\r\nWindowLeft=60\r\nWindowTop=40\r\nWindowWidth=700\r\nWindowHeight="
        "500\r\n");
    QVERIFY(folder);
    const auto copy = Start(*folder);
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
    const QString main = Windows(*copy, "NORMAL").first();
    Tool("xdotool", {"windowsize", "--sync", main, "760", "540"});
    QTRY_COMPARE_WITH_TIMEOUT(Geometry(main).size(), QSize(760, 540), kStartMs);
    copy->terminate();
    QVERIFY(copy->waitForFinished(kStartMs));
    QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy->exitCode(), 0);
    QCOMPARE(StoredPlace(*folder).size(), QSize(760, 540));
  }

  // An exported copy runs on its own from its folder: the database there makes the folder its
  // program folder, it starts without a message, keeps its state there and leaves the source alone.
  void ExportedCopyRunsFromItsFolder() {
    const auto source = ProgramFolder("[Settings]\r\nVersion=3.0\r\n");
    QVERIFY(source);
    QVERIFY(QDir(source->path()).mkpath("pics"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(source->filePath("pics/a.jpg"), "JPG"));
    PhotoEntry entry;
    entry.AlbumKey = 1;
    entry.PictureNumber = 1;
    entry.FileName = source->filePath("pics/a.jpg").toStdString();
    const std::string bytes = PackDatabase({{1, "Sea", "", "", ""}}, {entry});
    QFile database(source->filePath("Photos.dat"));
    QVERIFY(database.open(QIODevice::WriteOnly) &&
            database.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
    database.close();

    QTemporaryDir stick;
    const QString copy_folder = stick.filePath("Kadrion");
    ExportOptions options;
    for (const char* name : {"kadrion", "PhotoOptions.ini"})
      options.program_files.push_back(source->filePath(name).toStdString());
    const ExportReport report =
        ExportAlbums(source->filePath("Photos.dat").toStdString(), copy_folder.toStdString(), {1}, options);
    QCOMPARE(report.copied, size_t{3});
    QVERIFY(report.failed.empty());
    const AlbumPictures pictures = ReadAlbumPictures((copy_folder + "/Photos.dat").toStdString(), 1);
    QCOMPARE(pictures.pictures.size(), size_t{1});
    QVERIFY(QFileInfo::exists(QString::fromStdString(pictures.pictures[0].FileName)));
    QVERIFY(QString::fromStdString(pictures.pictures[0].FileName).startsWith(copy_folder + '/'));
    const QStringList source_files = QDir(source->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto copy = std::make_unique<QProcess>();
    copy->setProcessEnvironment(env_);
    copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy->start(copy_folder + "/kadrion", {});
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy_folder + "/Obl.dat"), kStartMs);
    QVERIFY(CaughtUp(copy_folder + "/kadrion", *copy));
    QCOMPARE(Windows(*copy, "DIALOG"), QStringList());  // no damage, no version question
    QVERIFY(QFileInfo::exists(copy_folder + "/Obl.dat"));
    QVERIFY(CloseMainWindow(*copy));
    const OptionsFile copied_options((copy_folder + "/PhotoOptions.ini").toStdString());
    QVERIFY(Read(copied_options, IntOption{kWindowWidth.key, 0}) > 0);
    QCOMPARE(QDir(source->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), source_files);
  }

  // A start-up message is not hidden by the splash, and sits on the middle of the main window.
  void MessageOverClosedSplash() {
    const auto folder = ProgramFolder(
        "[Settings]\r\nVersion=2.5\r\nWindowLeft=100\r\nWindowTop=100\r\nWindowWidth=900\r\nWindowHeight="
        "700\r\n");
    QVERIFY(folder);
    const auto copy = Start(*folder);
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "DIALOG").size(), 1, kStartMs);
    const QString message = Windows(*copy, "DIALOG").first();
    QCOMPARE(Windows(*copy, "SPLASH"), QStringList());
    const QPoint centre = Geometry(message).center();
    const QPoint main_centre = QRect(100, 100, 900, 700).center();
    // Qt guesses the frames of windows not yet mapped, so the centre may be off by a title bar.
    QVERIFY2((centre - main_centre).manhattanLength() < 80,
             qPrintable(QStringLiteral("message centred at %1,%2").arg(centre.x()).arg(centre.y())));
    Tool("xdotool", {"windowactivate", "--sync", message});
    Tool("xdotool", {"key", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(Windows(*copy, "NORMAL").size(), 1, kStartMs);
    QVERIFY(CloseMainWindow(*copy));
    const OptionsFile options(folder->filePath("PhotoOptions.ini").toStdString());
    QCOMPARE(Read(options, kVersion), std::string("3.0"));
  }

 private:
  QProcess xvfb_;
  QProcess openbox_;
  QTemporaryDir runtime_;
  QProcessEnvironment env_;
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::DesktopTest)
#include "desktop_test.moc"
