#include "session/caption_flow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/records.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"
#include "support/fake_surface.h"

namespace kadrion {

enum class Event {
  kProgramEnd,      // the program ends: every surface is resolved
  kEachStores,      // each surface asks to leave its picture, A first
  kPictureRemoved,  // picture `argument` of album 1 leaves the store, then the program ends
  kAlbumDeleted,    // album `argument` is deleted, then the program ends
};

}  // namespace kadrion

Q_DECLARE_METATYPE(kadrion::Event)

namespace kadrion {
namespace {

// Album 1 holds pictures 1 ... 4 titled T1 ... T4, album 2 one picture titled U1.
class Store {
 public:
  Store() {
    std::vector<AlbumRecord> albums(2);
    albums[0].AlbumKey = 1;
    albums[0].AlbumName = "One";
    albums[1].AlbumKey = 2;
    albums[1].AlbumName = "Two";
    std::vector<PhotoEntry> entries;
    for (int i = 1; i <= 4; ++i) entries.push_back(Entry(1, i, QStringLiteral("T%1").arg(i).toStdString()));
    entries.push_back(Entry(2, 1, "U1"));
    const std::string bytes = PackDatabase(albums, entries);
    QFile file(files.Database());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
  }
  // "key:title" of every picture of every album, in album order, as the store reads them back.
  QStringList Titles() const {
    QStringList titles;
    for (const AlbumListItem& album : ReadAlbumList(files.Database().toStdString())) {
      for (const AlbumPicture& picture :
           ReadAlbumPictures(files.Database().toStdString(), album.AlbumKey).pictures) {
        const Picture stored =
            FindPicture(files.Database().toStdString(), album.AlbumKey, picture.PictureNumber).value();
        titles << QStringLiteral("%1:%2").arg(album.AlbumKey).arg(QString::fromStdString(stored.Title));
      }
    }
    return titles;
  }

  QTemporaryDir dir;
  ProgramFiles files{dir.path()};

 private:
  static PhotoEntry Entry(int key, int number, const std::string& title) {
    PhotoEntry entry;
    entry.AlbumKey = key;
    entry.PictureNumber = number;
    entry.FileName = QStringLiteral("/p/%1-%2.jpg").arg(key).arg(number).toStdString();
    entry.Title = title;
    return entry;
  }
};

}  // namespace

class CaptionFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Two windows edit captions of one album: A on picture 2 of album 1 (typed "A"), B on picture 3
  // (typed "B"), unless a row puts them elsewhere. Each row says what the store holds afterwards
  // and what each surface still has pending (its title edit and picture number, 0: forgotten).
  void TwoSurfaces_data() {
    QTest::addColumn<QPoint>("a_at");  // (album key, picture number)
    QTest::addColumn<QPoint>("b_at");
    QTest::addColumn<QString>("a_typed");
    QTest::addColumn<Event>("event");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("a_pending");  // the title still pending in A; empty: nothing pending
    QTest::addColumn<int>("a_number");
    QTest::addColumn<QString>("b_pending");
    QTest::addColumn<int>("b_number");
    const QPoint a(1, 2);
    const QPoint b(1, 3);
    const QStringList untouched = {"1:T1", "1:T2", "1:T3", "1:T4", "2:U1"};
    QTest::newRow("program end stores both")
        << a << b << "A" << Event::kProgramEnd << 0 << QStringList{"1:T1", "1:A", "1:B", "1:T4", "2:U1"} << ""
        << 2 << "" << 3;
    QTest::newRow("each stores on leaving")
        << a << b << "A" << Event::kEachStores << 0 << QStringList{"1:T1", "1:A", "1:B", "1:T4", "2:U1"} << ""
        << 2 << "" << 3;
    QTest::newRow("store refused in A, B stores")
        << a << b << "A 😀" << Event::kEachStores << 0 << QStringList{"1:T1", "1:T2", "1:B", "1:T4", "2:U1"}
        << "A 😀" << 2 << "" << 3;
    QTest::newRow("write failure keeps both pending")
        << a << b << "A" << Event::kEachStores << -1 << untouched << "A" << 2 << "B" << 3;
    QTest::newRow("picture removed before both")
        << a << b << "A" << Event::kPictureRemoved << 1 << QStringList{"1:A", "1:B", "1:T4", "2:U1"} << ""
        << 1 << "" << 2;
    QTest::newRow("picture removed at A") << a << b << "A" << Event::kPictureRemoved << 2
                                          << QStringList{"1:T1", "1:B", "1:T4", "2:U1"} << "" << 0 << "" << 2;
    QTest::newRow("picture removed between A and B, at B")
        << a << b << "A" << Event::kPictureRemoved << 3 << QStringList{"1:T1", "1:A", "1:T4", "2:U1"} << ""
        << 2 << "" << 0;
    QTest::newRow("picture removed after both")
        << a << b << "A" << Event::kPictureRemoved << 4 << QStringList{"1:T1", "1:A", "1:B", "2:U1"} << ""
        << 2 << "" << 3;
    QTest::newRow("B's album deleted") << a << QPoint(2, 1) << "A" << Event::kAlbumDeleted << 2
                                       << QStringList{"1:T1", "1:A", "1:T3", "1:T4"} << "" << 2 << "" << 0;
    QTest::newRow("A's album deleted, B's takes its key")
        << a << QPoint(2, 1) << "A" << Event::kAlbumDeleted << 1 << QStringList{"1:B"} << "" << 0 << "" << 1;
  }
  void TwoSurfaces() {
    QFETCH(QPoint, a_at);
    QFETCH(QPoint, b_at);
    QFETCH(QString, a_typed);
    QFETCH(Event, event);
    QFETCH(int, argument);
    QFETCH(QStringList, stored);
    QFETCH(QString, a_pending);
    QFETCH(int, a_number);
    QFETCH(QString, b_pending);
    QFETCH(int, b_number);

    Store store;
    AlbumSession session;
    OptionsInEffect options;
    options.AskBeforeSave = false;
    CaptionFlow flow(store.files, session, options);
    session.SetOpenAlbum(1);
    std::vector<SessionPicture> pictures;
    for (int i = 1; i <= 4; ++i) pictures.push_back({QStringLiteral("/p/1-%1.jpg").arg(i), i, {}, false});
    session.ResetPictures(std::move(pictures));
    FakeSurface surface_a;
    FakeSurface surface_b;
    session.AddCaptionSurface(surface_a);
    session.AddCaptionSurface(surface_b);
    surface_a.Open(a_at.x(), a_at.y(), {}, QStringLiteral("before"));
    surface_b.Open(b_at.x(), b_at.y(), {}, QStringLiteral("before"));
    surface_a.Type(a_typed);
    surface_b.Type(QStringLiteral("B"));
    // A working copy that cannot be written: every store fails.
    if (argument < 0) QVERIFY(QDir(store.dir.path()).mkdir(QStringLiteral("Photos.da$")));

    switch (event) {
      case Event::kProgramEnd:
        QVERIFY(flow.ResolveAll());
        break;
      case Event::kEachStores: {
        const bool a_may = flow.MayLeave(surface_a);
        const bool b_may = flow.MayLeave(surface_b);
        QCOMPARE(a_may, a_pending.isEmpty());
        QCOMPARE(b_may, b_pending.isEmpty());
        break;
      }
      case Event::kPictureRemoved:
        QCOMPARE(RemovePicture(store.dir.path().toStdString(), 1, argument, false).status,
                 RemovePictureStatus::kRemoved);
        session.RemovePicture(argument - 1);
        QVERIFY(flow.ResolveAll());
        break;
      case Event::kAlbumDeleted:
        QCOMPARE(DeleteAlbum(store.dir.path().toStdString(), argument), DeleteAlbumStatus::kDeleted);
        session.AlbumDeleted(argument);
        QVERIFY(flow.ResolveAll());
        break;
    }

    QCOMPARE(store.Titles(), stored);
    for (auto [surface, pending, number] :
         {std::tuple{&surface_a, a_pending, a_number}, std::tuple{&surface_b, b_pending, b_number}}) {
      QCOMPARE(surface->pending.CaptionsDirty(), !pending.isEmpty());
      QCOMPARE(surface->pending.PictureNumber(), number);
      // Refused texts stay in the edits; a forgotten picture empties them.
      if (!pending.isEmpty()) QCOMPARE(surface->edits.Title, pending);
      if (number == 0) QCOMPARE(surface->edits.Title, QString());
      // A refusal is told, once.
      QCOMPARE(surface->told.size(), pending.isEmpty() ? 0 : 1);
    }
  }

  // "Нет" to the save question stores nothing and lets the window go on; the texts stay pending
  // and are offered again. The same for every surface.
  void NoKeepsPending() {
    Store store;
    AlbumSession session;
    OptionsInEffect options;
    options.AskBeforeSave = true;
    CaptionFlow flow(store.files, session, options);
    FakeSurface surface;
    session.AddCaptionSurface(surface);
    surface.Open(1, 1, {}, QStringLiteral("T1"));
    surface.Type(QStringLiteral("typed"));
    surface.answers = {false, true};
    QCOMPARE(flow.StorePending(surface), CaptionsOutcome::kDeclined);
    QVERIFY(surface.pending.CaptionsDirty());
    QCOMPARE(store.Titles().first(), QStringLiteral("1:T1"));
    QCOMPARE(flow.StorePending(surface), CaptionsOutcome::kStored);
    QCOMPARE(surface.asked, QStringList(2, QStringLiteral("Сохранить изменения?")));
    QCOMPARE(store.Titles().first(), QStringLiteral("1:typed"));
  }

  // Texts stored in one window reach another that shows the same picture unedited, never one
  // that has edits of its own.
  void StoredTextsReachOtherSurfaces() {
    Store store;
    AlbumSession session;
    OptionsInEffect options;
    options.AskBeforeSave = false;
    CaptionFlow flow(store.files, session, options);
    FakeSurface writer;
    FakeSurface reader;
    FakeSurface editing;
    for (FakeSurface* surface : {&writer, &reader, &editing}) {
      session.AddCaptionSurface(*surface);
      surface->Open(1, 2, {}, QStringLiteral("T2"));
    }
    editing.Type(QStringLiteral("mine"));
    writer.Type(QStringLiteral("new"));
    QVERIFY(flow.MayLeave(writer));
    QCOMPARE(reader.edits.Title, QStringLiteral("new"));
    QCOMPARE(editing.edits.Title, QStringLiteral("mine"));
    QVERIFY(editing.pending.CaptionsDirty());
  }

  // At the end a refused text asks whether to drop it: No keeps the program running with the
  // text in its edits; Yes drops it.
  void ProgramEndWithRefusedText_data() {
    QTest::addColumn<bool>("drop");
    QTest::newRow("kept") << false;
    QTest::newRow("dropped") << true;
  }
  void ProgramEndWithRefusedText() {
    QFETCH(bool, drop);
    Store store;
    AlbumSession session;
    OptionsInEffect options;
    options.AskBeforeSave = false;
    CaptionFlow flow(store.files, session, options);
    FakeSurface surface;
    session.AddCaptionSurface(surface);
    surface.Open(1, 1, {}, QStringLiteral("T1"));
    surface.Type(QStringLiteral("😀"));
    surface.answers = {drop};
    QCOMPARE(flow.ResolveAll(), drop);
    QCOMPARE(surface.asked, QStringList{QStringLiteral("Подписи не сохранены. Отказаться от изменений?")});
    QCOMPARE(surface.pending.CaptionsDirty(), !drop);
    QCOMPARE(surface.edits.Title, drop ? QString() : QStringLiteral("😀"));
    QCOMPARE(store.Titles().first(), QStringLiteral("1:T1"));
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::CaptionFlowTest)
#include "caption_flow_test.moc"
