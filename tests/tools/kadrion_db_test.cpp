#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "store/records.h"
#include "store/rollback_journal.h"
#include "store/store_fixture.h"

namespace kadrion {

using fixture::Entry;
using fixture::Header;
using fixture::Int32;
using fixture::Record;

namespace {

struct Run {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

Run KadrionDb(const QStringList& arguments) {
  const QString binary = qEnvironmentVariable("KADRION_BINARY_DIR") + "/tools/kadrion-db/kadrion-db";
  QProcess process;
  process.start(binary, arguments);
  Run run;
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
    qWarning("kadrion-db did not finish: %s", qPrintable(binary));
    return run;
  }
  run.exit_code = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

QJsonObject ParseJson(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) qWarning("bad JSON: %s", qPrintable(error.errorString()));
  return document.object();
}

}  // namespace

class KadrionDbTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Db() const { return dir_.filePath("Photos.dat"); }

 private slots:
  void init() { QFile::remove(Db()); }

  void DumpsEveryRecordAndEntry() {
    PhotoEntry first;
    first.AlbumKey = 1;
    first.PictureNumber = 1;
    first.FileName = "/фото/снимок 1.jpg";
    first.SoundFile = "/звук.wav";
    first.Title = "Say \"hi\"\\\n\tend";
    first.Date = "25.03.2003";
    first.Description = "Море";
    PhotoEntry orphan;
    orphan.FileName = "/orphan.gif";
    const std::string bytes =
        PackDatabase({{1, "Отпуск", "/c.jpg", "/bg.bmp", "/m.mp3"}, {2, "Empty", "", "", ""}},
                     {first, orphan}) +
        Entry(1, 1, "/dup.jpg", std::string("Sea\0\0\0\0", 7), "", std::string("a\x01", 2));
    fixture::WriteBytes(Db(), bytes);

    // A folder holding Photos.dat names it as well.
    for (const QString& path : {Db(), dir_.path()}) {
      const Run run = KadrionDb({"dump", path});
      QCOMPARE(run.exit_code, 0);
      QVERIFY(run.err.isEmpty());
      QVERIFY(run.out.contains("\\u0001"));
      const QJsonObject json = ParseJson(run.out);
      const QJsonArray albums = json["albums"].toArray();
      QCOMPARE(albums.size(), 2);
      QCOMPARE(albums[0].toObject(), (QJsonObject{{"index", 0},
                                                  {"key", 1},
                                                  {"name", "Отпуск"},
                                                  {"cover", "/c.jpg"},
                                                  {"background", "/bg.bmp"},
                                                  {"music", "/m.mp3"}}));
      QCOMPARE(albums[1].toObject()["name"].toString(), QString("Empty"));
      const QJsonArray entries = json["entries"].toArray();
      QCOMPARE(entries.size(), 3);
      QCOMPARE(entries[0].toObject(), (QJsonObject{{"offset", 2052},
                                                   {"key", 1},
                                                   {"number", 1},
                                                   {"file", "/фото/снимок 1.jpg"},
                                                   {"sound", "/звук.wav"},
                                                   {"title", "Say \"hi\"\\\n\tend"},
                                                   {"date", "25.03.2003"},
                                                   {"description", "Море"}}));
      const qint64 second = 2052 + 532 + 14 + 10 + 4;
      QCOMPARE(entries[1].toObject()["offset"].toInteger(), second);
      QCOMPARE(entries[1].toObject()["key"].toInt(), 0);
      QCOMPARE(entries[2].toObject()["offset"].toInteger(), second + 532);
      QCOMPARE(entries[2].toObject()["title"].toString(), QString("Sea"));
      QCOMPARE(entries[2].toObject()["description"].toString(), QString("a\x01"));
    }
  }

  void CheckSoundDatabase() {
    fixture::WriteBytes(Db(),
                        Int32(2) + Record(1, "a") + Record(2, "b") + Entry(1, 1, "/a", "t") + Entry(2, 1));
    const Run run = KadrionDb({"check", Db()});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out.count('\n'), 1);
    QVERIFY2(run.out.contains("файл исправен: альбомов 2, записей 2, байт 3117"), run.out);
  }

  void DamagedDatabase_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("entries");
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    const std::string trip = Int32(1) + Record(1, "Trip");
    QTest::newRow("bad length") << bytes(trip + Entry(1, 1) + Header(1, 2, 0, 300, 0))
                                << "файл повреждён на байте 1828: " << 1;
    QTest::newRow("cut text")
        << bytes(trip + Entry(1, 1, "/a", "x") + Entry(1, 2) + Header(1, 3, 9, 0, 0) + "ab")
        << "файл повреждён на байте 2625: файл обрывается внутри заголовка записи на байте 2093" << 2;
    QTest::newRow("count") << bytes(Int32(5) + Record(1, "a"))
                           << "файл повреждён на байте 0: для числа альбомов 5" << 0;
  }
  void DamagedDatabase() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, entries);
    fixture::WriteBytes(Db(), bytes.toStdString());
    const Run check = KadrionDb({"check", Db()});
    QCOMPARE(check.exit_code, 1);
    QCOMPARE(check.out.count('\n'), 1);
    QVERIFY2(QString(check.out).contains(message), check.out);

    const Run dump = KadrionDb({"dump", Db()});
    QCOMPARE(dump.exit_code, 1);
    QVERIFY2(QString(dump.err).contains(message), dump.err);
    const QJsonObject json = ParseJson(dump.out);
    QCOMPARE(json["entries"].toArray().size(), entries);
    QCOMPARE(json["albums"].toArray().size(), entries == 0 ? 0 : 1);
  }

  void CheckNoticesKeyOutOfPlace() {
    fixture::WriteBytes(Db(), Int32(2) + Record(1, "a") + Record(3, "b"));
    const Run run = KadrionDb({"check", Db()});
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.out.contains("на байте 1028: в альбоме 1 записан ключ 3 вместо 2"), run.out);
  }

  // What an interrupted append of two entries leaves, and what the repair keeps: every whole entry
  // before the damage, nothing after it.
  void RepairKeepsWhatCameBeforeTheDamage_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("said");
    const std::string appended = Entry(1, 3, "/c", "title") + Entry(1, 4, "/d");
    QTest::newRow("file ends inside an entry's texts")
        << QByteArray::fromStdString(appended.substr(0, kEntryHeaderSize + 2)) << "файл обрывается";
    QTest::newRow("file ends inside a header")
        << QByteArray::fromStdString(appended.substr(0, 300)) << "файл обрывается";
    QTest::newRow("size arrived, bytes did not")
        << QByteArray(static_cast<qsizetype>(appended.size()), '\0') << "записей с ключом 0: 2";
  }
  void RepairKeepsWhatCameBeforeTheDamage() {
    QFETCH(QByteArray, tail);
    QFETCH(QString, said);
    const std::string sound =
        Int32(1) + Record(1, "a") + Entry(1, 1, "/a", "t", "d", "e") + Entry(1, 2, "/b");
    fixture::WriteBytes(Db(), sound + tail.toStdString());
    QCOMPARE(KadrionDb({"check", Db()}).exit_code, 1);

    const Run repair = KadrionDb({"repair", Db()});
    QCOMPARE(repair.exit_code, 0);
    QVERIFY2(QString(repair.out).contains(said), repair.out);
    QVERIFY2(repair.out.contains("оставлено записей 2"), repair.out);
    QFile db(Db());
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray::fromStdString(sound));
    QVERIFY(!QFile::exists(dir_.filePath("Photos.da$")));
    QCOMPARE(KadrionDb({"check", Db()}).exit_code, 0);
    QVERIFY(KadrionDb({"repair", Db()}).out.contains("исправлять нечего"));
  }

  // A journal left by an interrupted change in place brings the database back before it is read; a
  // torn one is only removed.
  void JournalRolledBackFirst_data() {
    QTest::addColumn<bool>("whole");
    QTest::newRow("whole journal") << true;
    QTest::newRow("torn journal") << false;
  }
  void JournalRolledBackFirst() {
    QFETCH(bool, whole);
    const std::string before = Int32(1) + Record(1, "a") + Entry(1, 1, "/a");
    fixture::WriteBytes(Db(), before);
    QCOMPARE(BeginInPlaceChange(Db().toStdString(), before.size(), before.size(), {}), 0);
    const std::string journal = dir_.filePath("Photos.dat-journal").toStdString();
    if (!whole) QVERIFY(::truncate(journal.c_str(), 20) == 0);
    // The append that was cut off: its size arrived, its bytes did not.
    fixture::WriteBytes(Db(), before + std::string(kEntryHeaderSize, '\0'));

    const Run check = KadrionDb({"check", Db()});
    QVERIFY(!QFile::exists(QString::fromStdString(journal)));
    QCOMPARE(check.exit_code, whole ? 0 : 1);
    QCOMPARE(check.err.contains("отменено по журналу"), whole);
  }

  void MissingDatabase() {
    for (const char* command : {"dump", "check"}) {
      const Run run = KadrionDb({command, dir_.filePath("nothing/Photos.dat")});
      QCOMPARE(run.exit_code, 1);
      QVERIFY2((run.out + run.err).contains("файл не открывается: файл или папка не найдены"),
               run.out + run.err);
    }
  }

  void Usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("no path") << QStringList{"dump"};
    QTest::newRow("unknown command") << QStringList{"list", "x"};
    QTest::newRow("too many") << QStringList{"check", "x", "y"};
  }
  void Usage() {
    QFETCH(QStringList, arguments);
    const Run run = KadrionDb(arguments);
    QCOMPARE(run.exit_code, 2);
    QVERIFY(run.err.contains("usage: kadrion-db"));
    QVERIFY(run.out.isEmpty());
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::KadrionDbTest)
#include "kadrion_db_test.moc"
