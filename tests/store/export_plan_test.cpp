/*
 * Tests ExportPlan, which turns a selection of albums into a list of file copies below a target
 * folder and a new database naming those copies. Each test feeds album records through AddAlbum
 * and entries through AddEntry, whose texts after the header come from a callback. It then calls
 * ChooseNames with a function telling what already stands at a relative path. Only after that are
 * Copies, Database, LeftOut and Kept read, and Lines parses the exported database back into short
 * text lines so whole results can be compared.
 */
#include "store/export_plan.h"

#include <QTest>
#include <map>
#include <set>
#include <string>

#include "store/records.h"
#include "store_fixture.h"

namespace kadrion {
namespace {

namespace fs = std::filesystem;
using namespace fixture;

// Encodes a row's text the way the store does before it goes into a record or entry.
std::string W(const QString& utf8) { return EncodeStoredText(utf8.toStdString()); }

// "key|name|cover" in UTF-8.
std::string RecordOf(const QString& line) {
  // Background and music stay empty, since only the key, name and cover matter to these rows.
  const QStringList parts = line.split('|');
  return Int32(parts[0].toInt()) + Field255(W(parts[1])) + Field255(W(parts[2])) + Field255({}) +
         Field255({});
}

// The exported database as lines: "album key|cover" for each record, then "key|file|sound|title"
// for each entry.
QStringList Lines(const std::string& database) {
  QStringList lines;
  // The count comes first, then records of fixed size; entries fill the rest of the file.
  const std::int32_t albums = GetInt32(database.data());
  std::size_t at = kAlbumCountSize;
  for (std::int32_t index = 0; index < albums; ++index, at += kAlbumRecordSize) {
    const AlbumRecord record = UnpackAlbumRecord(std::string_view(database).substr(at, kAlbumRecordSize));
    lines << QString("album %1|%2").arg(record.AlbumKey).arg(QString::fromStdString(record.CoverFile));
  }
  while (at < database.size()) {
    const std::string_view header = std::string_view(database).substr(at, kEntryHeaderSize);
    // Each header carries the lengths of the three variable texts after it; reading them lets the
    // loop step to the next entry.
    const auto title_length = static_cast<std::size_t>(GetInt32(header.data() + kEntryTitleLengthAt));
    const auto date_length = static_cast<std::size_t>(GetInt32(header.data() + kEntryDateLengthAt));
    const auto description_length =
        static_cast<std::size_t>(GetInt32(header.data() + kEntryDescriptionLengthAt));
    at += kEntryHeaderSize;
    const PhotoEntry entry = UnpackPhotoEntry(
        header, std::string_view(database).substr(at, title_length),
        std::string_view(database).substr(at + title_length, date_length),
        std::string_view(database).substr(at + title_length + date_length, description_length));
    // Moves past the texts to the next header, so the loop ends when the last text ends the
    // database.
    at += title_length + date_length + description_length;
    lines << QString("%1|%2|%3|%4")
                 .arg(entry.AlbumKey)
                 .arg(QString::fromStdString(entry.FileName), QString::fromStdString(entry.SoundFile),
                      QString::fromStdString(entry.Title));
  }
  return lines;
}

class ExportPlanTest : public QObject {
  Q_OBJECT

 private slots:
  // The plan of an export from the albums as stored and a listing of the target ("R:name" a regular
  // file stands there, "O:name" something else): the copies and the names they take, the exported
  // database, what is left out and what is never removed from the target.
  void plansTheExport_data() {
    QTest::addColumn<QStringList>("albums");   // "key|name|cover"
    QTest::addColumn<QStringList>("entries");  // "key|number|file|sound|title"
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QStringList>("copies");    // "from -> name below the target"
    QTest::addColumn<QStringList>("database");  // as Lines() gives it
    QTest::addColumn<int>("left_out");
    QTest::addColumn<QStringList>("kept");  // besides Photos.dat and PhotoOptions.ini

    // Only album 5 is selected and becomes album 1; album 9 and its entry are dropped. /ph/c.jpg
    // serves as both the cover and picture 2 yet is copied once, and copies come in order of first
    // mention: the cover, the picture file, then the sound.
    QTest::newRow("albums renumbered, one copy per file, sounds along, texts kept")
        << QStringList{"5|Море|/ph/c.jpg", "9|Горы|"}
        << QStringList{"5|1|/ph/a.jpg||Закат", "9|1|/x/b.jpg||", "5|2|/ph/c.jpg|/snd/s.wav|"} << QList<int>{5}
        << QStringList{}
        << QStringList{"/ph/c.jpg -> ph/c.jpg", "/ph/a.jpg -> ph/a.jpg", "/snd/s.wav -> snd/s.wav"}
        << QStringList{"album 1|/t/ph/c.jpg", "1|/t/ph/a.jpg||Закат", "1|/t/ph/c.jpg|/t/snd/s.wav|"} << 0
        << QStringList{};
    // New keys follow the rank of the old key among those selected, so 2 becomes 1 and 7 becomes
    // 2, while entries keep their file order.
    QTest::newRow("selection ranks") << QStringList{"2|A|", "4|B|", "7|C|"}
                                     << QStringList{"7|1|/c.jpg||", "2|1|/a.jpg||", "4|1|/b.jpg||"}
                                     << QList<int>{2, 7} << QStringList{}
                                     << QStringList{"/c.jpg -> c.jpg", "/a.jpg -> a.jpg"}
                                     << QStringList{"album 1|", "album 2|", "2|/t/c.jpg||", "1|/t/a.jpg||"}
                                     << 0 << QStringList{};
    // The drive letter is dropped and backslashes become slashes below the target.
    QTest::newRow("windows path loses its drive")
        << QStringList{"1|A|"} << QStringList{"1|1|E:\\Фото\\a.jpg||"} << QList<int>{1} << QStringList{}
        << QStringList{"E:\\Фото\\a.jpg -> Фото/a.jpg"} << QStringList{"album 1|", "1|/t/Фото/a.jpg||"} << 0
        << QStringList{};
    // A path containing .. is not copied and stays as stored in the database. It counts as left
    // out, while the other picture is still copied.
    QTest::newRow("a path that climbs out keeps its path")
        << QStringList{"1|A|"} << QStringList{"1|1|../a.jpg||", "1|2|/b.jpg||"} << QList<int>{1}
        << QStringList{} << QStringList{"/b.jpg -> b.jpg"}
        << QStringList{"album 1|", "1|../a.jpg||", "1|/t/b.jpg||"} << 1 << QStringList{};
    // 1 + 249 + 4 = 254 bytes; below /t it would be 3 + 249 + 4 = 256, one over the limit.
    const QString long_name = "/" + QString(249, 'a') + ".jpg";
    QTest::newRow("a copy's path over 255 bytes keeps its path")
        << QStringList{"1|A|"} << QStringList{"1|1|" + long_name + "||"} << QList<int>{1} << QStringList{}
        << QStringList{} << QStringList{"album 1|", "1|" + long_name + "||"} << 1 << QStringList{};
    // "/t/" + 248 letters + ".jpg" is 255 bytes: its numbered name is not.
    const QString fitting_name = QString(248, 'a') + ".jpg";
    // The plain name is taken by a regular file, and the first numbered form would need 259 bytes,
    // so the picture is left out while /b.jpg is still copied.
    QTest::newRow("a file at the place and no numbered name that fits: left out, keeps its path")
        << QStringList{"1|A|"} << QStringList{"1|1|/" + fitting_name + "||", "1|2|/b.jpg||"} << QList<int>{1}
        << QStringList{"R:" + fitting_name} << QStringList{"/b.jpg -> b.jpg"}
        << QStringList{"album 1|", "1|/" + fitting_name + "||", "1|/t/b.jpg||"} << 1 << QStringList{};
    // Both spellings name one file, so one copy is planned from the first spelling and both
    // entries point at it.
    QTest::newRow("one file under two spellings is one copy")
        << QStringList{"1|A|"} << QStringList{"1|1|/ph/./a.jpg||", "1|2|/ph/a.jpg||"} << QList<int>{1}
        << QStringList{} << QStringList{"/ph/./a.jpg -> ph/a.jpg"}
        << QStringList{"album 1|", "1|/t/ph/a.jpg||", "1|/t/ph/a.jpg||"} << 0 << QStringList{};
    // A regular file or anything else at a numbered name blocks that name. Numbering starts at
    // (2), so the first free name here is (4).
    QTest::newRow("files standing at the place: the next free name")
        << QStringList{"1|A|"} << QStringList{"1|1|/ph/a.jpg||"} << QList<int>{1}
        << QStringList{"R:ph/a.jpg", "R:ph/a (2).jpg", "O:ph/a (3).jpg"}
        << QStringList{"/ph/a.jpg -> ph/a (4).jpg"} << QStringList{"album 1|", "1|/t/ph/a (4).jpg||"} << 0
        << QStringList{};
    // Something other than a regular file at the plain name does not send the copy to a numbered
    // name; the copy still aims at the plain name.
    QTest::newRow("no regular file at the place: it is kept, and refused there")
        << QStringList{"1|A|"} << QStringList{"1|1|/ph/a.jpg||"} << QList<int>{1} << QStringList{"O:ph/a.jpg"}
        << QStringList{"/ph/a.jpg -> ph/a.jpg"} << QStringList{"album 1|", "1|/t/ph/a.jpg||"} << 0
        << QStringList{};
    // The two sources differ but both map to ph/a.jpg. The first one mentioned keeps that name and
    // the second takes (2).
    QTest::newRow("two files landing on one place take two names")
        << QStringList{"1|A|"} << QStringList{"1|1|E:\\ph\\a.jpg||", "1|2|/ph/a.jpg||"} << QList<int>{1}
        << QStringList{} << QStringList{"E:\\ph\\a.jpg -> ph/a.jpg", "/ph/a.jpg -> ph/a (2).jpg"}
        << QStringList{"album 1|", "1|/t/ph/a.jpg||", "1|/t/ph/a (2).jpg||"} << 0 << QStringList{};
    // a (2).jpg goes to the first file. The second file, itself named a (2).jpg, then numbers its
    // own name and gets a (2) (2).jpg.
    QTest::newRow("a numbered name given away is not taken again")
        << QStringList{"1|A|"} << QStringList{"1|1|/a.jpg||", "1|2|/a (2).jpg||"} << QList<int>{1}
        << QStringList{"R:a.jpg"} << QStringList{"/a.jpg -> a (2).jpg", "/a (2).jpg -> a (2) (2).jpg"}
        << QStringList{"album 1|", "1|/t/a (2).jpg||", "1|/t/a (2) (2).jpg||"} << 0 << QStringList{};
    // The unselected album 2's picture and sound under /t, and album 1's cover, appear in Kept
    // relative to the target. A source below the target is still copied to its full path beneath
    // it, hence /t/t/covers/c.jpg.
    QTest::newRow("files of any album below the target are kept")
        << QStringList{"1|A|/t/covers/c.jpg", "2|B|"} << QStringList{"2|1|/t/ph/old.jpg|/t/s.wav|"}
        << QList<int>{1} << QStringList{} << QStringList{"/t/covers/c.jpg -> t/covers/c.jpg"}
        << QStringList{"album 1|/t/t/covers/c.jpg"} << 0
        << QStringList{"covers/c.jpg", "ph/old.jpg", "s.wav"};
  }

  void plansTheExport() {
    QFETCH(QStringList, albums);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, selection);
    QFETCH(QStringList, listing);
    QFETCH(QStringList, copies);
    QFETCH(QStringList, database);
    QFETCH(int, left_out);
    QFETCH(QStringList, kept);

    // Target and real folder are both /t here, with no path mapping and an empty last argument.
    ExportPlan plan("/t", "/t", ExportSelection(selection.begin(), selection.end()), no_mapping_, {});
    for (const QString& album : albums) plan.AddAlbum(RecordOf(album));
    int texts_asked = 0;
    for (const QString& line : entries) {
      const QStringList parts = line.split('|');
      const std::string title = W(parts[4]);
      const std::string entry =
          Entry(parts[0].toInt(), parts[1].toInt(), W(parts[2]), title, {}, {}, W(parts[3]));
      // The callback hands over the bytes after the header; the calls are counted so the total can
      // be compared with plan.Pictures() below.
      plan.AddEntry(std::string_view(entry).substr(0, kEntryHeaderSize), [&]() -> std::string_view {
        ++texts_asked;
        return std::string_view(entry).substr(kEntryHeaderSize);
      });
    }
    std::map<fs::path, Standing> standing;
    for (const QString& line : listing)
      standing[line.mid(2).toStdString()] = line.startsWith("R:") ? Standing::kRegularFile : Standing::kOther;
    // Called with paths relative to the target; anything missing from the listing is reported as
    // free.
    plan.ChooseNames([&](const fs::path& relative) {
      const auto found = standing.find(relative);
      return found == standing.end() ? Standing::kNothing : found->second;
    });

    QStringList planned;
    for (const PlannedCopy& copy : plan.Copies())
      planned << QString::fromStdString(copy.copy.from.string() + " -> " + copy.name.string());
    QCOMPARE(planned, copies);
    QCOMPARE(Lines(plan.Database()), database);
    // The texts are fetched exactly as many times as the plan counts pictures.
    QCOMPARE(texts_asked, plan.Pictures());
    QCOMPARE(static_cast<int>(plan.LeftOut().size()), left_out);
    QStringList kept_names;
    for (const fs::path& name : plan.Kept()) {
      if (name != "Photos.dat" && name != "PhotoOptions.ini")
        kept_names << QString::fromStdString(name.string());
    }
    QCOMPARE(kept_names, kept);
    // The database and the options file are kept whatever the rows list.
    QVERIFY(plan.Kept().contains("Photos.dat") && plan.Kept().contains("PhotoOptions.ini"));
  }

  // Why a path is left out, as the user is told it.
  void saysWhyLeftOut_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("message");

    // A 252-byte name whose path below /t is exactly 255 bytes.
    const QString fitting_name = QString(248, 'a') + ".jpg";
    QTest::newRow("too long") << "/t"
                              << "/" + QString(249, 'a') + ".jpg" << QStringList{}
                              << "Картинка 1: «/" + QString(249, 'a') + ".jpg»: путь копии длиннее 255 байт";
    // The plain name is taken and its numbered form exceeds 255 bytes, which gives the same
    // message as a path that is too long outright.
    QTest::newRow("numbered name too long")
        << "/t"
        << "/" + fitting_name << QStringList{fitting_name}
        << "Картинка 1: «/" + fitting_name + "»: путь копии длиннее 255 байт";
    // The target path holds characters outside Windows-1251, so the picture is left out and the
    // message quotes those characters.
    QTest::newRow("target not in Windows-1251")
        << "/t/日本"
        << "/a.jpg" << QStringList{}
        << "Картинка 1: «/a.jpg»: в пути копии знаков «日本» нет в кодировке Windows-1251";
    // The plain name and every numbered name from (2) to (999) are taken. Since the picture is
    // still left out, the numbered search goes no further than (999).
    QStringList every_number{"a.jpg"};
    for (int number = 2; number < 1000; ++number) every_number << QString("a (%1).jpg").arg(number);
    QTest::newRow("no free number") << "/t"
                                    << "/a.jpg" << every_number
                                    << "Картинка 1: «/a.jpg»: свободного имени для копии нет";
  }

  void saysWhyLeftOut() {
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(QStringList, listing);
    QFETCH(QString, message);

    const fs::path root = target.toStdString();
    // One selected album with key 1, and one picture whose stored path is the row's file.
    ExportPlan plan(root, root, {1}, no_mapping_, {});
    plan.AddAlbum(RecordOf("1|A|"));
    const std::string entry = Entry(1, 1, W(file));
    plan.AddEntry(std::string_view(entry).substr(0, kEntryHeaderSize),
                  [&] { return std::string_view(entry).substr(kEntryHeaderSize); });
    const std::set<QString> standing(listing.begin(), listing.end());
    plan.ChooseNames([&](const fs::path& relative) {
      return standing.contains(QString::fromStdString(relative.string())) ? Standing::kRegularFile
                                                                          : Standing::kNothing;
    });
    QCOMPARE(plan.LeftOut().size(), std::size_t{1});
    // The message gives the picture number and the path as stored, then the reason.
    QCOMPARE(QString::fromStdString(plan.LeftOut().front()), message);
    QVERIFY(plan.Copies().empty());
    // A picture that is left out stays in the database under its stored path.
    QCOMPARE(Lines(plan.Database()), (QStringList{"album 1|", "1|" + file + "||"}));
  }

  // A copy the file system placed under another name (letter case ignored there) is named by it in
  // every field that named it; the program's files beside the database are never removed.
  void renameFollowsEveryField() {
    // Stored paths are formed from the first folder, /t, even though the second differs. The file
    // given in the last argument is expected in Kept by name.
    ExportPlan plan("/t", "/real", {1}, no_mapping_, {"/usr/bin/kadrion"});
    plan.AddAlbum(RecordOf("1|A|/ph/a.jpg"));
    const std::string entry = Entry(1, 1, "/ph/a.jpg");
    plan.AddEntry(std::string_view(entry).substr(0, kEntryHeaderSize),
                  [&] { return std::string_view(entry).substr(kEntryHeaderSize); });
    plan.ChooseNames([](const fs::path&) { return Standing::kNothing; });
    QCOMPARE(plan.Copies().size(), std::size_t{1});
    // Renaming the planned copy afterwards must update both the cover and the picture, which both
    // named /ph/a.jpg.
    plan.Rename(plan.Copies().front(), "ph/a (2).jpg");
    QCOMPARE(Lines(plan.Database()), (QStringList{"album 1|/t/ph/a (2).jpg", "1|/t/ph/a (2).jpg||"}));
    // Only the file name of the given path appears in Kept, relative to the target.
    QVERIFY(plan.Kept().contains("kadrion"));
  }

 private:
  // One empty mapping passed to every plan in these tests.
  PathMapping no_mapping_;
};

}  // namespace
}  // namespace kadrion

// Runs without a GUI application; the .moc include serves the Q_OBJECT class defined here.
QTEST_GUILESS_MAIN(kadrion::ExportPlanTest)
#include "export_plan_test.moc"
