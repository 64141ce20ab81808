/*
 * Tests the web album planner and its helpers: PlanWebAlbum turns albums, WebOptions and a facts
 * callback into a WebPlan, a list of files to write plus the pictures left out, and the tests
 * check that list by name, kind, source and size. Facts answers from the path text alone, so each
 * expected size follows from the fixed dimensions it returns. Other tests check HTML escaping,
 * long-side fitting and the style sheet's colours.
 */
#include "web/web_plan.h"

#include <QTest>
#include <map>
#include <set>

// Lets QTest::addColumn and QFETCH carry WebOptions through the Files data table.
Q_DECLARE_METATYPE(kadrion::WebOptions)

namespace kadrion {
namespace {

// Facts for the names the tests use: pictures of 4000 x 3000 (a GIF animated), sounds and music
// without a picture, and "missing.jpg" that is not there.
std::optional<SourceFacts> Facts(const std::string& path) {
  // Checked before the extensions, so "/p/missing.jpg" yields nullopt and the cover-and-music row
  // counts it among the two pictures left out.
  if (path.find("missing") != std::string::npos) return std::nullopt;
  if (path.ends_with(".wav") || path.ends_with(".mp3")) return SourceFacts{1000, 1, 0, 0, false};
  // The one animated source, 300x200, smaller than every long side the tests ask for, so the plan
  // copies it rather than re-encoding it.
  if (path.ends_with(".gif")) return SourceFacts{2000, 2, 300, 200, true};
  // A width and height of 0 means no picture, so "/p/note.txt" gets no page and is the second
  // entry of left_out in the cover-and-music row.
  if (path.ends_with(".txt")) return SourceFacts{10, 3, 0, 0, false};  // no picture
  // Every other name is a 4000x3000 picture, so the default long side gives 2048x1536 and a
  // 200-wide thumbnail gives 200x150.
  return SourceFacts{500000, 4, 4000, 3000, false};
}

WebAlbum Album(std::int32_t key, std::vector<WebPicture> pictures) {
  WebAlbum album;
  album.key = key;
  album.name = "Альбом " + std::to_string(key);
  album.pictures = std::move(pictures);
  return album;
}

// Returns the first file of that exact relative name, or nullptr when the plan has none.
const WebFile* Find(const WebPlan& plan, const std::string& name) {
  for (const WebFile& file : plan.files)
    if (file.name == name) return &file;
  return nullptr;
}

// "name kind source WxH exif" for the pictures and copies: what the table compares.
std::string Describe(const WebFile& file) {
  // Pictures carry their fitted size and an " exif" suffix when EXIF is kept; textures and text
  // pages are named only, so expected lines for them match any content.
  switch (file.kind) {
    case WebFileKind::kPicture:
      return file.name + " jpeg " + file.source + " " + std::to_string(file.width) + "x" +
             std::to_string(file.height) + (file.keep_exif ? " exif" : "");
    case WebFileKind::kCopy:
      return file.name + " copy " + file.source;
    case WebFileKind::kTexture:
      return file.name + " texture";
    case WebFileKind::kText:
      return file.name + " text";
  }
  return {};
}

}  // namespace

class WebPlanTest : public QObject {
  Q_OBJECT

 private slots:
  // Albums x options: every file the plan would write, with what it is made from and at what size.
  void Files_data() {
    // In the expected column each line must appear exactly as Describe writes it.
    QTest::addColumn<std::vector<WebAlbum>>("albums");
    QTest::addColumn<WebOptions>("options");
    QTest::addColumn<QStringList>("expected");  // every picture and copy, and the pages named here
    // Entries here are prefixes: no described file may start with one, so "album-7/cover.jpg jpeg"
    // rules out a cover of any size.
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("left_out");

    // The three top-level files expected in the first two rows besides the album's own.
    const QStringList shared{"index.html text", "kadrion.css text", "kadrion.js text"};
    // Fields in order: number, source, title, date, description, sound.
    WebPicture a{1, "/p/a.jpg", "A", "", "", "/p/a.wav"};
    WebPicture gif{2, "/p/b.gif", "", "", "", ""};

    WebOptions defaults;
    // With no cover set, the album's cover comes from its first picture at thumbnail sizes; the
    // sound is copied as "<number>-sound.wav"; no texture.png, as defaults leave the texture off.
    QTest::newRow("one picture, defaults")
        << std::vector<WebAlbum>{Album(1, {a})} << defaults
        << (QStringList{"album-1/1.jpg jpeg /p/a.jpg 2048x1536", "album-1/t1.jpg jpeg /p/a.jpg 200x150",
                        "album-1/t1@2x.jpg jpeg /p/a.jpg 400x300", "album-1/1-sound.wav copy /p/a.wav",
                        "album-1/cover.jpg jpeg /p/a.jpg 200x150",
                        "album-1/cover@2x.jpg jpeg /p/a.jpg 400x300", "album-1/index.html text",
                        "album-1/1.html text", "album-1/background.css text"} +
            shared)
        << QStringList{"texture.png texture"} << 0;

    // kOriginalSize keeps 4000x3000, keep_location adds " exif" to the full picture only, and
    // sounds off drops the sound copy.
    WebOptions original = defaults;
    original.long_side = kOriginalSize;
    original.sounds = false;
    original.keep_location = true;
    original.texture = true;
    QTest::newRow("original size, no sounds, EXIF kept, texture")
        << std::vector<WebAlbum>{Album(1, {a})} << original
        << (QStringList{"album-1/1.jpg jpeg /p/a.jpg 4000x3000 exif", "album-1/t1.jpg jpeg /p/a.jpg 200x150",
                        "texture.png texture"} +
            shared)
        << QStringList{"album-1/1-sound.wav copy /p/a.wav"} << 0;

    WebOptions small = defaults;
    small.long_side = 1280;
    // Thumbnail: 200 wide gives 200*200/300 = 133.3, so 200x133; the @2x one would be 400x267 but
    // stops at the GIF's own 300x200, as pictures are never enlarged.
    QTest::newRow("GIF animation copied, its thumbnails decoded")
        << std::vector<WebAlbum>{Album(3, {gif})} << small
        << QStringList{"album-3/2.gif copy /p/b.gif", "album-3/t2.jpg jpeg /p/b.gif 200x133",
                       "album-3/t2@2x.jpg jpeg /p/b.gif 300x200", "album-3/2.html text"}
        << QStringList{"album-3/2.jpg jpeg /p/b.gif 300x200"} << 0;

    // Album 7 has no pictures yet still gets a grid page, but no cover; the music copy's extension
    // comes out lower case.
    WebAlbum dressed = Album(2, {a, WebPicture{5, "/p/missing.jpg", "", "", "", ""},
                                 WebPicture{6, "/p/note.txt", "", "", "", ""}});
    dressed.cover = "/p/cover.jpg";
    dressed.background = "/p/fon.jpg";
    dressed.music = "/p/Song.MP3";
    QTest::newRow("cover, background, music; missing and undecodable pictures left out")
        << std::vector<WebAlbum>{dressed, Album(7, {})} << defaults
        << QStringList{"album-2/cover.jpg jpeg /p/cover.jpg 200x150",
                       "album-2/background.jpg jpeg /p/fon.jpg 2048x1536",
                       "album-2/music.mp3 copy /p/Song.MP3", "album-2/1.html text", "album-7/index.html text"}
        << QStringList{"album-2/5.html text", "album-2/6.html text", "album-7/cover.jpg jpeg"} << 2;
  }

  void Files() {
    QFETCH(std::vector<WebAlbum>, albums);
    QFETCH(WebOptions, options);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    QFETCH(int, left_out);
    // Facts is passed as the callback the planner asks for each source path.
    const WebPlan plan = PlanWebAlbum(albums, options, Facts);
    QStringList described;
    std::set<std::string> names;
    for (const WebFile& file : plan.files) {
      described << QString::fromStdString(Describe(file));
      // insert returns false in .second when the name is already in the set.
      QVERIFY2(names.insert(file.name).second, file.name.c_str());  // no file is written twice
    }
    for (const QString& line : expected)
      QVERIFY2(described.contains(line), qPrintable(line + " in\n" + described.join('\n')));
    for (const QString& line : absent) {
      for (const QString& have : described) QVERIFY2(!have.startsWith(line), qPrintable(have));
    }
    QCOMPARE(static_cast<int>(plan.left_out.size()), left_out);
    // Pages come after the pictures they show, so a page never points at a file not yet written.
    QCOMPARE(plan.files.back().name, std::string("index.html"));
  }

  // The pages carry the sizes, the alternative texts and the links the browser needs.
  void PagesCarrySizesAndLinks() {
    // {} gives default WebOptions; picture 1 has no title, picture 2 is the GIF with a title and
    // date.
    const WebPlan plan = PlanWebAlbum(
        {Album(1, {{1, "/p/a.jpg", "", "", "", ""}, {2, "/p/b.gif", "Б", "1.1.2001", "", ""}})}, {}, Facts);
    const std::string grid = Find(plan, "album-1/index.html")->text;
    // The untitled picture gets the alternative text "Снимок 1", its number, and the thumbnail's
    // 2x variant in srcset.
    QVERIFY(
        grid.find("<img src=\"t1.jpg\" srcset=\"t1@2x.jpg 2x\" width=\"200\" height=\"150\" alt=\"Снимок 1\" "
                  "loading=\"lazy\">") != std::string::npos);
    const std::string first = Find(plan, "album-1/1.html")->text;
    QVERIFY(first.find("<html lang=\"ru\">") != std::string::npos);
    QVERIFY(first.find("Content-Security-Policy\" content=\"default-src 'none'") != std::string::npos);
    QVERIFY(first.find("href=\"2.html\"") != std::string::npos);
    QVERIFY(first.find("rel=\"prev\"") == std::string::npos);  // the first has no previous
    QVERIFY(first.find("width=\"2048\" height=\"1536\" alt=\"Снимок 1\"") != std::string::npos);
    const std::string second = Find(plan, "album-1/2.html")->text;
    QVERIFY(second.find("<p class=\"date\">1.1.2001</p>") != std::string::npos);
    // The copied GIF is shown at its own 300x200 with no srcset.
    QVERIFY(second.find("<img src=\"2.gif\" width=\"300\" height=\"200\" alt=\"Б\">") != std::string::npos);
    // The way up points at the grid page's anchor for this picture, p2.
    QVERIFY(second.find("data-up=\"index.html#p2\"") != std::string::npos);
    const std::string index = Find(plan, "index.html")->text;
    // The top-level index counts the album's pictures with the noun form for two.
    QVERIFY(index.find("2 снимка") != std::string::npos);
    // No page names a folder of the user's computer.
    for (const WebFile& file : plan.files)
      QVERIFY2(file.text.find("/p/") == std::string::npos, file.name.c_str());
  }

  void Escaping_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("plain") << QByteArray("Море") << QByteArray("Море");
    // Each of & < > " ' becomes its entity; all other text passes unchanged.
    QTest::newRow("markup") << QByteArray("a < b & c > d") << QByteArray("a &lt; b &amp; c &gt; d");
    QTest::newRow("quotes") << QByteArray("\"он\" 'она'") << QByteArray("&quot;он&quot; &#39;она&#39;");
    QTest::newRow("script tag") << QByteArray("<script>alert(1)</script>")
                                << QByteArray("&lt;script&gt;alert(1)&lt;/script&gt;");
    QTest::newRow("attribute break-out") << QByteArray("\"><img src=x onerror=alert(1)>")
                                         << QByteArray("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;");
    QTest::newRow("emoji") << QByteArray("Кот 🐈") << QByteArray("Кот 🐈");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // U+FFFD already encoded as UTF-8 is valid and kept as it is.
    QTest::newRow("undefined byte of Windows-1251")
        << QByteArray("a\xEF\xBF\xBD b") << QByteArray("a\xEF\xBF\xBD b");
    // Each of the three invalid bytes C0, AF and FF becomes its own U+FFFD, then '<' is escaped.
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("a\xC0\xAF\xFF<") << QByteArray("a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;");
    // An encoded surrogate is invalid UTF-8 and becomes one replacement per byte, three in all.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80")
                               << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // 0x01 and 0x7F are dropped; tab and newline stay.
    QTest::newRow("control characters") << QByteArray("a\x01\x7F\tb\nc") << QByteArray("a\tb\nc");
  }

  void Escaping() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, escaped);
    QCOMPARE(QByteArray::fromStdString(EscapeHtml(text.toStdString())), escaped);
  }

  // Album names and captions reach every page they appear on escaped.
  void HostileTextStaysText() {
    // Hostile title, date and description; the album name below is hostile too.
    WebAlbum album = Album(1, {{1, "/p/a.jpg", "<script>alert(1)</script>", "\"><u>", "&amp; <i>", ""}});
    album.name = "\"><img src=x onerror=alert(1)>";
    const WebPlan plan = PlanWebAlbum({album}, {}, Facts);
    for (const WebFile& file : plan.files) {
      if (file.kind != WebFileKind::kText || !file.name.ends_with(".html")) continue;
      QVERIFY2(file.text.find("<script>alert") == std::string::npos, file.name.c_str());
      QVERIFY2(file.text.find("<img src=x") == std::string::npos, file.name.c_str());
      QVERIFY2(file.text.find("<u>") == std::string::npos, file.name.c_str());
      QVERIFY2(file.text.find("<i>") == std::string::npos, file.name.c_str());
    }
    // The description's "&amp;" is escaped again, so it shows literally as "&amp;" in the browser
    // rather than becoming "&".
    QVERIFY(Find(plan, "album-1/1.html")->text.find("&amp;amp; &lt;i&gt;") != std::string::npos);
  }

  void FitLongSide_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("fitted_width");
    QTest::addColumn<int>("fitted_height");
    QTest::newRow("landscape") << 4000 << 3000 << 2048 << 2048 << 1536;
    // Height 4000 is the long side: 4000 -> 1280 and 3000*1280/4000 = 960.
    QTest::newRow("portrait") << 3000 << 4000 << 1280 << 960 << 1280;
    QTest::newRow("never enlarged") << 800 << 600 << 2048 << 800 << 600;
    QTest::newRow("original") << 4000 << 3000 << kOriginalSize << 4000 << 3000;
    // 200/10000 of a pixel would round to 0; the height is held at 1.
    QTest::newRow("a line stays a pixel high") << 10000 << 1 << 200 << 200 << 1;
    // No size stays no size rather than dividing by zero.
    QTest::newRow("no picture") << 0 << 0 << 200 << 0 << 0;
  }

  void FitLongSide() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, side);
    QFETCH(int, fitted_width);
    QFETCH(int, fitted_height);
    QCOMPARE(kadrion::FitLongSide(width, height, side), (PixelSize{fitted_width, fitted_height}));
  }

  // The grid of a thousand pictures stays a small page: its first screen is mostly thumbnails.
  void LargeAlbumPageStaysSmall() {
    std::vector<WebPicture> pictures;
    for (int i = 1; i <= 1000; ++i)
      pictures.push_back(
          {i, "/p/" + std::to_string(i) + ".jpg", "Снимок номер " + std::to_string(i), "", "", ""});
    const WebPlan plan = PlanWebAlbum({Album(1, pictures)}, {}, Facts);
    // 256 KiB over 1000 pictures leaves about 262 bytes of grid markup per picture.
    QVERIFY(Find(plan, "album-1/index.html")->text.size() < 256 * 1024);
  }

  // The scheme's colours, and text that stays readable where the inverse colour would not be.
  void StyleSheetColours() {
    const std::string standard = WebStyleSheet(kTintBase, false);
    // #39270a is #c6d8f5 with each channel taken from 255.
    QVERIFY(standard.find("--window:#c6d8f5;--text:#39270a;--field:#e3ebfa") != std::string::npos);
    // Mid grey: its inverse is the same grey, unreadable; black reads on it.
    const std::string grey = WebStyleSheet(Rgb(128, 128, 128), false);
    QVERIFY(grey.find("--window:#808080;--text:#000000") != std::string::npos);
  }
};

}  // namespace kadrion

// No QApplication is created: these tests only build plans and strings.
QTEST_APPLESS_MAIN(kadrion::WebPlanTest)
#include "web_plan_test.moc"
