#include "session/album_session.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "session/pending_captions.h"
#include "store/records.h"
#include "store/store_reader.h"
#include "store/store_rewrite.h"

namespace kadrion {

class AlbumSessionTest : public QObject {
  Q_OBJECT

 private slots:
  // Search results span albums whose numbers meet: captions stored for one picture reach only the
  // result of that album and number, and an album shown again ends the results.
  void ResultsFollowStoredCaptions_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("changed");  // the result whose entry takes the texts (-1: none)
    QTest::newRow("first album's") << 1 << 2 << 0;
    QTest::newRow("second album's, same number") << 2 << 2 << 1;
    QTest::newRow("a picture not found") << 1 << 3 << -1;
  }
  void ResultsFollowStoredCaptions() {
    QFETCH(int, key);
    QFETCH(int, number);
    QFETCH(int, changed);
    AlbumSession session;
    session.SetOpenAlbum(1);
    QSignalSpy results(&session, &AlbumSession::ResultsShownChanged);
    std::vector<SessionPicture> found(2);
    found[0].path = QStringLiteral("/a/2.jpg");
    found[0].PictureNumber = 2;
    found[0].AlbumKey = 1;
    found[1].path = QStringLiteral("/b/2.jpg");
    found[1].PictureNumber = 2;
    found[1].AlbumKey = 2;
    Picture old;
    old.Title = "old";
    session.ShowFound(found, {old, old});
    QVERIFY(session.ResultsShown());
    QCOMPARE(session.OpenAlbumKey(), 0);
    QCOMPARE(session.AlbumKeyAt(1), 2);
    QCOMPARE(results.count(), 1);

    session.CaptionsStored(key, number, CaptionTexts{QStringLiteral("new"), {}, {}});
    for (int i = 0; i < 2; ++i)
      QCOMPARE(session.FoundEntry(i)->Title, std::string(i == changed ? "new" : "old"));

    session.SetOpenAlbum(2);
    session.ResetPictures({{QStringLiteral("/b/1.jpg"), 1, {}, false}});
    QVERIFY(!session.ResultsShown());
    QCOMPARE(results.count(), 2);
    QVERIFY(session.FoundEntry(0) == nullptr);
    QCOMPARE(session.AlbumKeyAt(0), 2);
  }

  // A result whose file turns out missing leaves with its entry: the later results keep their own
  // texts, in the viewer's slides and in the caption panel.
  void DroppedResultTakesItsEntry() {
    AlbumSession session;
    std::vector<SessionPicture> found(3);
    std::vector<Picture> entries(3);
    for (int i = 0; i < 3; ++i) {
      found[i].path = QStringLiteral("/a/%1.jpg").arg(i + 1);
      found[i].PictureNumber = i + 1;
      found[i].AlbumKey = 1;
      entries[i].Title = std::string(1, static_cast<char>('A' + i));
    }
    session.ShowFound(found, entries);
    session.DropMissingPicture(0);
    QCOMPARE(session.FoundEntry(0)->Title, std::string("B"));
    QCOMPARE(session.FoundEntry(1)->Title, std::string("C"));
    QVERIFY(session.FoundEntry(2) == nullptr);
    session.CaptionsStored(1, 3, CaptionTexts{QStringLiteral("new"), {}, {}});
    QCOMPARE(session.EntryOf(1, 2)->Title, std::string("B"));
    QCOMPARE(session.EntryOf(1, 3)->Title, std::string("new"));
  }

  // The open album's entries, gaps and all, follow what the store does to them: stored captions and
  // sounds, a removal's renumbering, added pictures; another album's picture has none.
  void AlbumEntriesFollowTheStore() {
    AlbumSession session;
    session.SetOpenAlbum(3);
    std::map<int, Picture> entries;
    for (int number : {1, 2, 3, 5}) entries[number].Title = std::to_string(number);
    session.ResetPictures({{QStringLiteral("/a/1.jpg"), 1, {}, false},
                           {QStringLiteral("/a/2.jpg"), 2, {}, false},
                           {QStringLiteral("/a/3.jpg"), 3, {}, false}},
                          entries);
    session.CaptionsStored(3, 1, CaptionTexts{QStringLiteral("new"), {}, {}});
    session.PictureSoundStored(3, 3, QStringLiteral("/a/3.wav"));
    session.RemovePicture(1);
    QCOMPARE(session.EntryOf(3, 1)->Title, std::string("new"));
    QCOMPARE(session.EntryOf(3, 2)->Title, std::string("3"));
    QCOMPARE(session.EntryOf(3, 2)->SoundFile, std::string("/a/3.wav"));
    QVERIFY(session.EntryOf(3, 3) == nullptr);
    QCOMPARE(session.EntryOf(3, 4)->Title, std::string("5"));
    QVERIFY(session.EntryOf(2, 1) == nullptr);
    session.AppendPictures({{QStringLiteral("/a/6.jpg"), 5, {}, false}});
    QCOMPARE(session.EntryOf(3, 5)->FileName, std::string("/a/6.jpg"));
    QVERIFY(session.EntryOf(3, 5)->Title.empty());
  }

  // The session's list and the store renumber alike: after a removal the numbers the session
  // holds are those the store reads back for the same files. Album 1 has pictures 1 ... 5; the
  // file of picture 3 is gone, so the list has no place for it; removing picture 3 itself (index -1)
  // changes no cell but the later numbers all the same.
  void RemovalNumbersAsTheStore_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selected_after");
    QTest::newRow("first") << 0 << 3 << 2;
    QTest::newRow("before the gap") << 1 << 1 << -1;
    QTest::newRow("after the gap") << 2 << 1 << 1;
    QTest::newRow("last") << 3 << 0 << 0;
    QTest::newRow("the picture without a cell") << -1 << 2 << 2;
  }
  void RemovalNumbersAsTheStore() {
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(int, selected_after);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("Photos.dat"));
    std::vector<AlbumRecord> albums(1);
    albums[0].AlbumKey = 1;
    std::vector<PhotoEntry> entries;
    std::vector<SessionPicture> pictures;
    for (int number = 1; number <= 5; ++number) {
      PhotoEntry entry;
      entry.AlbumKey = 1;
      entry.PictureNumber = number;
      entry.FileName = QStringLiteral("/p/%1.jpg").arg(number).toStdString();
      entries.push_back(entry);
      if (number != 3) pictures.push_back({QString::fromStdString(entry.FileName), number, {}, false});
    }
    const std::string bytes = PackDatabase(albums, entries);
    QFile file(database);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    file.close();

    AlbumSession session;
    session.SetOpenAlbum(1);
    session.ResetPictures(pictures);
    session.SetSelectedIndex(selected);
    QSignalSpy removed(&session, &AlbumSession::PictureRemoved);
    const int number = index < 0 ? 3 : session.Pictures()[static_cast<size_t>(index)].PictureNumber;
    QCOMPARE(RemovePicture(dir.path().toStdString(), 1, number, false).status, RemovePictureStatus::kRemoved);
    if (index < 0) {
      session.RemovePictureNumber(number);
    } else {
      session.RemovePicture(index);
    }

    QCOMPARE(removed.count(), index < 0 ? 0 : 1);
    if (index >= 0) QCOMPARE(removed.first().first().toInt(), index);
    QCOMPARE(session.SelectedIndex(), selected_after);
    QCOMPARE(session.PictureCount(), index < 0 ? 4 : 3);
    for (const SessionPicture& picture : session.Pictures()) {
      const std::optional<Picture> stored = FindPicture(database.toStdString(), 1, picture.PictureNumber);
      QVERIFY2(stored, qPrintable(picture.path));
      QCOMPARE(QString::fromStdString(stored->FileName), picture.path);
    }
  }

  void AppendAndChangeSignals() {
    AlbumSession session;
    QSignalSpy reset(&session, &AlbumSession::PicturesReset);
    QSignalSpy appended(&session, &AlbumSession::PicturesAppended);
    QSignalSpy changed(&session, &AlbumSession::PictureChanged);
    session.ResetPictures({{QStringLiteral("/a.jpg"), 1, {}, false}});
    session.AppendPictures(
        {{QStringLiteral("/b.jpg"), 2, {}, false}, {QStringLiteral("/c.jpg"), 3, {}, false}});
    session.AppendPictures({});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(appended.count(), 1);
    QCOMPARE(appended.first(), (QList<QVariant>{1, 2}));
    FileFacts sized;
    sized.exists = true;
    sized.bytes = 1234;
    sized.natural_size = QSize(30, 20);
    session.SetPictureFacts(2, sized);
    session.SetPictureFailed(1, QSize(10, 10));
    session.SetPictureFailed(1, QSize(10, 10));
    FileFacts larger = sized;
    larger.natural_size = QSize(50, 50);
    session.SetPictureFacts(1, larger);  // a failed picture keeps the fallback's size
    QCOMPARE(changed.count(), 3);
    QCOMPARE(session.PictureAt(2)->natural_size, QSize(30, 20));
    QCOMPARE(session.PictureAt(2)->facts->bytes, int64_t{1234});
    QCOMPARE(session.PictureAt(1)->natural_size, QSize(10, 10));
    QVERIFY(session.PictureAt(1)->failed);
    QVERIFY(session.PictureAt(1)->facts.has_value());
    QVERIFY(!session.PictureAt(0)->facts.has_value());
    QCOMPARE(session.PictureAt(3), nullptr);
  }

  // A picture found without a file leaves the list; the others keep their numbers (the store is not
  // changed) and the selection stays with its picture.
  void MissingPictureLeavesTheList_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("selected_after");
    QTest::newRow("before the selection") << 0 << 2 << 1;
    QTest::newRow("the selected one") << 1 << 1 << -1;
    QTest::newRow("after the selection") << 2 << 0 << 0;
    QTest::newRow("nothing selected") << 1 << -1 << -1;
  }
  void MissingPictureLeavesTheList() {
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(int, selected_after);
    AlbumSession session;
    session.ResetPictures({{QStringLiteral("/a.jpg"), 1, {}, false},
                           {QStringLiteral("/b.jpg"), 2, {}, false},
                           {QStringLiteral("/c.jpg"), 3, {}, false}});
    session.SetSelectedIndex(selected);
    QSignalSpy removed(&session, &AlbumSession::PictureRemoved);
    QSignalSpy dropped(&session, &AlbumSession::MissingPictureDropped);
    session.DropMissingPicture(index);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toInt(), index);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(session.SelectedIndex(), selected_after);
    QCOMPARE(session.PictureCount(), 2);
    QList<int> numbers;
    for (const SessionPicture& picture : session.Pictures()) numbers.append(picture.PictureNumber);
    QList<int> expected{1, 2, 3};
    expected.removeAt(index);
    QCOMPARE(numbers, expected);
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::AlbumSessionTest)
#include "album_session_test.moc"
