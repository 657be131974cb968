// The sound recordings and voice messages of a measurement, from the data file an instrument
// writes to the WAV files a user saves: the instrument's file (its measurement log, voice
// messages with their audio word, sound recordings out of its ring buffer with the wrapped part
// stored behind the rest, at each rate the instrument records with, one of a single sample, one
// of none, a long one) opened as a container, its "Measurement Log" window read, every
// recording saved through the window's context menu and played, then the record saved as an
// archive, opened again and its recordings saved once more. Each WAV file is checked field by
// field against a header and samples worked out here from the fixture's samples, under
// TZ=UTC / C and TZ=Europe/Berlin / de_DE.UTF-8.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "fixtures.h"
#include "harness/read_back.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/measlog/meas_log_dlg.h"

namespace acceptance {
namespace {

using fixtures::Bytes;

// One log entry that points at a recording (kind 16 or 32) or at none, and what the
// instrument stored for it.
struct RecordingsRoadEntry {
  uint8_t kind;
  uint16_t cause;
  uint32_t after;  // seconds after the start
  fixtures::InstrumentRecording audio;
  const char* causeText;
};

// The measurement log of the file: a run, recordings of every kind and rate the instrument
// makes (sound at 48, 24, 16 and 8 ksps, voice messages), one of a single sample, one of none,
// a long one of which a quarter wrapped round, and the stop.
std::vector<RecordingsRoadEntry> RecordingsRoadLog() {
  using R = fixtures::InstrumentRecording;
  auto sound = [](uint32_t rate, size_t n, uint32_t wrapped, uint32_t seed) {
    R r;
    r.rate = rate;
    r.inTime = fixtures::DistinctAudio(n, seed);
    r.wrapped = wrapped;
    return r;
  };
  auto voice = [](uint32_t word, size_t n, uint32_t seed, int16_t peak) {
    R r;
    r.voice = true;
    r.rate = word;
    // Quieter than full scale, as speech into the instrument is: read back it is brought up.
    r.inTime = fixtures::DistinctAudio(n, seed);
    for (int16_t& v : r.inTime) v = int16_t(int32_t(v) * peak / 32768);
    return r;
  };
  return {{2, 0x100, 0, {}, "Key"},
          {32, 0x100, 3, sound(48000, 4800, 1000, 1), "Event"},
          {16, 0x100, 5, voice(8000, 1600, 2, 2000), "Key"},
          {32, 0x200, 8, sound(24000, 1, 0, 3), "Measurement"},
          {32, 0x400, 9, sound(16000, 0, 0, 4), "Marker"},
          {32, 0x100, 12, sound(8000, 8000 * 12, 8000 * 3, 5), "Event"},
          {16, 0x100, 14, voice(8000, 3, 6, 30000), "Key"},
          {32, 0x100, 20, sound(16000, 16000, 7, 7), "Event"},
          {1, 0x100, 30, {}, "Key"}};
}

// The data file: the instrument's usual blocks, this log, the voice messages in the log's
// order, then the run of sound recordings in the log's order.
Bytes RecordingsRoadFile(const fixtures::Measurement& m, const std::vector<RecordingsRoadEntry>& log) {
  fixtures::ByteWriter items;
  for (const RecordingsRoadEntry& e : log) items.u32(m.startTime + e.after).u16(uint16_t(e.kind | e.cause)).u16(0).u32(0);
  std::vector<Bytes> parts{fixtures::WithoutBlocks(fixtures::SoundLevelDataFile(m), 8),
                           fixtures::Block(8, 1, items.take(), int32_t(log.size()))};
  for (bool voice : {true, false})
    for (const RecordingsRoadEntry& e : log)
      if ((e.kind == 16 && voice) || (e.kind == 32 && !voice)) parts.push_back(fixtures::InstrumentRecordingBlock(e.audio));
  return fixtures::Join(parts);
}

// Peak normalisation of a read-back voice message, step by step as the record model defines
// it: the peak searched behind the first 1 %, the gain 32768 / peak held to the limit, every
// sample times the gain less a half, cut toward zero and held to 16 bits.
std::vector<int16_t> RecordingsNormalised(const std::vector<int16_t>& in, double limit) {
  const size_t start = size_t(double(in.size()) * 0.01);
  int peak = -9999;
  for (size_t i = start; i < in.size(); ++i) peak = std::max(peak, std::abs(int(in[i])));
  double gain = peak >= 32768 ? 1.0 : peak <= 0 ? limit : double(float(32768.0 / peak));
  if (gain > limit) gain = limit;
  gain = double(float(gain));
  std::vector<int16_t> out;
  for (int16_t v : in) out.push_back(int16_t(std::clamp(std::trunc(double(v) * gain - 0.5), -32768.0, 32767.0)));
  return out;
}

// The WAV file of these samples as a user's player reads it: RIFF header, 16-byte PCM format
// chunk (one channel, 16 bits), data chunk.
QByteArray RecordingsWave(uint32_t rate, const std::vector<int16_t>& samples) {
  QByteArray w;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.append(char((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](uint16_t v) { w.append(char(v & 0xFF)).append(char(v >> 8)); };
  const uint32_t data = uint32_t(samples.size() * 2);
  w.append("RIFF");
  u32(data + 36);
  w.append("WAVE").append("fmt ");
  u32(16);
  u16(1);         // PCM
  u16(1);         // channels
  u32(rate);      // frames per second
  u32(rate * 2);  // bytes per second
  u16(2);         // bytes per frame
  u16(16);        // bits
  w.append("data");
  u32(data);
  for (int16_t s : samples) u16(uint16_t(s));
  return w;
}

// The header fields of a WAV file, named, for a message that says which one is wrong.
QString RecordingsHeader(const QByteArray& w) {
  if (w.size() < 44) return QString("short file of %1 bytes").arg(w.size());
  auto u32 = [&](int at) { uint32_t v; std::memcpy(&v, w.constData() + at, 4); return v; };
  auto u16 = [&](int at) { uint16_t v; std::memcpy(&v, w.constData() + at, 2); return v; };
  return QString("%1 size %2 %3 %4 len %5 format %6 channels %7 rate %8 byterate %9 align %10 bits %11 %12 data %13, file %14")
      .arg(QString::fromLatin1(w.mid(0, 4))).arg(u32(4)).arg(QString::fromLatin1(w.mid(8, 4)))
      .arg(QString::fromLatin1(w.mid(12, 4))).arg(u32(16)).arg(u16(20)).arg(u16(22)).arg(u32(24)).arg(u32(28))
      .arg(u16(32)).arg(u16(34)).arg(QString::fromLatin1(w.mid(36, 4))).arg(u32(40)).arg(w.size());
}

QByteArray RecordingsBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Picks `text` in the context menu that is about to open (polling until it shows).
void RecordingsPickFromMenu(const QString& text) {
  auto tries = std::make_shared<int>(0);
  auto pick = std::make_shared<std::function<void()>>();
  *pick = [text, tries, pick] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions())
        if (a->text() == text) {
          menu->setActiveAction(a);
          QTest::keyClick(menu, Qt::Key_Return);
          *pick = nullptr;
          return;
        }
      ADD_FAILURE() << "no menu item " << text.toStdString();
      menu->close();
      *pick = nullptr;
      return;
    }
    if (++*tries < 200) QTimer::singleShot(20, *pick);
    else *pick = nullptr;
  };
  QTimer::singleShot(20, *pick);
}

class RecordingsRoad : public ZoneLocaleExportFixture {
 protected:

  // A click of the grid's cell as a user makes it.
  static void ClickCell(CGridCtrl* grid, int row, int col, Qt::MouseButton button) {
    grid->EnsureVisible(row, col);
    Settle();
    GridRect cell;
    ASSERT_TRUE(grid->GetCellRect(row, col, cell));
    QTest::mouseClick(grid->viewport(), button, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    Settle();
  }

  // In the measurement log window: every recording row's entry saved through its context menu
  // into `folder` as "<prefix><row>.wav". The rows as shown (type|cause|date|image).
  QStringList SaveEveryRecording(const QString& folder, const QString& prefix, const std::vector<int>& rows) {
    QStringList shown;
    answer.When("Measurement Log", [&](QWidget* window) {
      auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
      ASSERT_TRUE(dlg && dlg->Grid());
      CGridCtrl* grid = dlg->Grid();
      for (int row = 1; row < grid->GetRowCount(); ++row)
        shown << grid->GetItemText(row, 1) + "|" + grid->GetItemText(row, 2) + "|" + grid->GetItemText(row, 3) + "|" +
                     QString::number(grid->GetItemImage(row, 0));
      for (int row : rows) {
        files.NextFile(folder + "/" + prefix + QString::number(row) + ".wav");
        RecordingsPickFromMenu("&Save audio record as .wav file");
        ClickCell(grid, row, 0, Qt::RightButton);
      }
      ClickButton(window, "OK");
    });
    EXPECT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
    EXPECT_TRUE(answer.Pending().isEmpty()) << answer.Seen().join('\n').toStdString();
    return shown;
  }
};

TEST_P(RecordingsRoad, EveryRecordingReachesItsWavFileAsTheInstrumentRecordedIt) {
  fixtures::Measurement m;
  m.identifier = "REC0001";
  m.realistic = true;
  const std::vector<RecordingsRoadEntry> log = RecordingsRoadLog();
  const QString container = xdg.Path("documents") + "/Aufnahmen vom Hof.hvbin";
  fixtures::WriteFile(std::filesystem::path(container.toStdString()), fixtures::Container({RecordingsRoadFile(m, log)}));

  // What each row shows and what its WAV file holds, worked out from what the instrument kept.
  QStringList rowsWanted;
  std::map<int, QByteArray> wavWanted;
  std::vector<int> recordingRows;
  int running = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    const RecordingsRoadEntry& e = log[i];
    const int row = int(i) + 1;
    QString type = e.kind == 2 ? "Run" : e.kind == 1 ? "Stop" : e.kind == 16 ? "Voice Annotation" : "Sound";
    int image = -1;
    if (e.kind == 16 || e.kind == 32) {
      type += " " + QString::number(++running);
      image = 0;
      recordingRows.push_back(row);
      // Voice messages come up from their quiet level when the translation reads them (limit
      // 10) and are read back again for playing and saving (the translation's limit 1).
      const std::vector<int16_t> samples =
          e.audio.voice ? RecordingsNormalised(RecordingsNormalised(e.audio.inTime, 10.0), 1.0) : e.audio.inTime;
      wavWanted[row] = RecordingsWave(e.audio.rate, samples);
    }
    rowsWanted << type + "|" + e.causeText + "|" + Calendar(m.startTime + e.after, "%Y-%b-%d %H:%M:%S") + "|" +
                      QString::number(image);
  }

  StartProgram({container});
  ASSERT_TRUE(WaitFor([&] { return !Windows().empty(); }, 60000)) << answer.Seen().join('\n').toStdString();

  // Saved one by one into a folder whose name has blanks and letters beyond ASCII.
  const QString folder = xdg.Path("documents") + "/Töne und Stimmen";
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(SaveEveryRecording(folder, "Aufnahme Nr ", recordingRows), rowsWanted);
  for (int row : recordingRows) {
    const QByteArray got = RecordingsBytes(folder + "/Aufnahme Nr " + QString::number(row) + ".wav");
    EXPECT_EQ(RecordingsHeader(got), RecordingsHeader(wavWanted[row])) << "row " << row;
    EXPECT_TRUE(got == wavWanted[row]) << "row " << row << ": the samples differ";
  }
  // Nothing but the files themselves: each was written under another name and renamed.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), qsizetype(recordingRows.size()));

  // The record saved as an archive and opened again: the same files.
  const QString archive = xdg.Path("documents") + "/Aufnahmen vom Hof.norvdl";
  files.NextFile(archive);
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save As..."}));
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(archive); }));
  Settle(200);
  EndProgram();
  StartProgram({archive});
  ASSERT_TRUE(WaitFor([&] { return !Windows().empty(); }, 60000));
  const QString again = xdg.Path("documents") + "/wieder geöffnet";
  ASSERT_TRUE(QDir().mkpath(again));
  EXPECT_EQ(SaveEveryRecording(again, "Aufnahme Nr ", recordingRows), rowsWanted);
  for (int row : recordingRows) {
    const QByteArray got = RecordingsBytes(again + "/Aufnahme Nr " + QString::number(row) + ".wav");
    EXPECT_EQ(RecordingsHeader(got), RecordingsHeader(wavWanted[row])) << "row " << row << " after the archive";
    EXPECT_TRUE(got == wavWanted[row]) << "row " << row << ": the samples differ after the archive";
  }
}

// The same record's recordings as a user handles them one at a time: a click on the speaker
// plays the recording (the WAV file handed to the desktop's player holds what the instrument
// recorded), saving it twice over the same name gives the same file, a folder that cannot hold
// the file is said and leaves the file already there, "Amplify sound record." brings a quiet
// recording up, "Save all" names each file after its entry, and an entry whose recording the
// instrument never stored shows the missing image and plays nothing. The last sound recording
// of the file carries a wrong length, as an instrument cut short leaves it: the record-index
// repair brings back its samples.
TEST_P(RecordingsRoad, PlayedSavedAgainAmplifiedAndRefused) {
  fixtures::Measurement m;
  m.identifier = "REC0002";
  m.realistic = true;
  using R = fixtures::InstrumentRecording;
  R quiet;
  quiet.rate = 16000;
  quiet.inTime = fixtures::DistinctAudio(3200, 11);
  for (int16_t& v : quiet.inTime) v = int16_t(v / 64);  // peak 512
  quiet.wrapped = 700;
  R mid;
  mid.rate = 24000;
  mid.inTime = fixtures::DistinctAudio(1200, 13);
  R last;
  last.rate = 8000;
  last.inTime = fixtures::DistinctAudio(2400, 12);
  std::vector<RecordingsRoadEntry> log = {{2, 0x100, 0, {}, "Key"},
                                          {32, 0x100, 4, quiet, "Event"},
                                          {32, 0x200, 6, mid, "Measurement"},
                                          {32, 0x200, 9, last, "Measurement"},
                                          {32, 0x400, 15, {}, "Marker"},  // never stored
                                          {1, 0x100, 20, {}, "Key"}};
  // The log holds the entry that has no recording; the data file's last block its wrong length.
  Bytes file = RecordingsRoadFile(m, {log[0], log[1], log[2], log[3], log[5]});
  const size_t lastAt = file.size() - fixtures::InstrumentRecordingBlock(last).size();
  fixtures::PokeU32(file, lastAt + 4, 0xFFFF);
  {
    fixtures::ByteWriter items;
    for (const RecordingsRoadEntry& e : log) items.u32(m.startTime + e.after).u16(uint16_t(e.kind | e.cause)).u16(0).u32(0);
    const Bytes withMissing = items.take();
    // The log block stands right behind the instrument's usual blocks.
    const size_t logAt = fixtures::WithoutBlocks(fixtures::SoundLevelDataFile(m), 8).size();
    const Bytes block = fixtures::Block(8, 1, withMissing, int32_t(log.size()));
    Bytes rebuilt(file.begin(), file.begin() + std::ptrdiff_t(logAt));
    rebuilt.insert(rebuilt.end(), block.begin(), block.end());
    const size_t oldLength = fixtures::PeekU32(file, logAt + 4);
    rebuilt.insert(rebuilt.end(), file.begin() + std::ptrdiff_t(logAt + oldLength), file.end());
    file = rebuilt;
  }
  const QString container = xdg.Path("documents") + "/cut.hvbin";
  fixtures::WriteFile(std::filesystem::path(container.toStdString()), fixtures::Container({file}));
  StartProgram({container});
  ASSERT_TRUE(WaitFor([&] { return !Windows().empty(); }, 60000)) << answer.Seen().join('\n').toStdString();

  const QByteArray quietWav = RecordingsWave(16000, quiet.inTime), lastWav = RecordingsWave(8000, last.inTime);
  // What the desktop's player is handed.
  QTextBrowser player;
  QDesktopServices::setUrlHandler("file", &player, "setSource");
  struct Unset {
    ~Unset() { QDesktopServices::unsetUrlHandler("file"); }
  } unset;
  const QString folder = xdg.Path("documents") + "/Töne";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString one = folder + "/Aufnahme eins.wav";
  QFile blocker(xdg.Path("documents") + "/kein Ordner");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QStringList said;
  answer.When("could not be written", [&](QWidget* box) {
    said << MessageText(box);
    ClickButton(box, "OK");
  });
  answer.When("Measurement Log", [&](QWidget* window) {
    auto* dlg = dynamic_cast<shell::CNorvMeasLogDlg*>(window);
    ASSERT_TRUE(dlg && dlg->Grid());
    CGridCtrl* grid = dlg->Grid();
    EXPECT_EQ(grid->GetItemText(5, 1), "Sound 4");
    EXPECT_EQ(grid->GetItemImage(5, 0), shell::CNorvMeasLogDlg::kImageMissing);
    EXPECT_EQ(grid->GetItemImage(4, 0), shell::CNorvMeasLogDlg::kImageSpeaker);

    // Played: the file handed over holds the recording.
    ClickCell(grid, 2, 0, Qt::LeftButton);
    const QString played = player.source().toLocalFile();
    EXPECT_FALSE(played.isEmpty());
    EXPECT_TRUE(RecordingsBytes(played) == quietWav) << RecordingsHeader(RecordingsBytes(played)).toStdString();
    ClickCell(grid, 4, 0, Qt::LeftButton);
    EXPECT_TRUE(RecordingsBytes(player.source().toLocalFile()) == lastWav) << "the repaired recording played";
    // The entry without a recording plays nothing.
    int handed = 0;
    QObject::connect(&player, &QTextBrowser::sourceChanged, &player, [&] { ++handed; });
    ClickCell(grid, 5, 0, Qt::LeftButton);
    EXPECT_EQ(handed, 0);

    // Saved, then saved again over the same name.
    for (int round = 0; round < 2; ++round) {
      files.NextFile(one);
      RecordingsPickFromMenu("&Save audio record as .wav file");
      ClickCell(grid, 2, 0, Qt::RightButton);
      EXPECT_TRUE(RecordingsBytes(one) == quietWav) << "round " << round << " " << RecordingsHeader(RecordingsBytes(one)).toStdString();
    }
    // A folder that cannot hold the file: said, and the file already saved stays as it was.
    files.NextFile(xdg.Path("documents") + "/kein Ordner/Aufnahme.wav");
    RecordingsPickFromMenu("&Save audio record as .wav file");
    ClickCell(grid, 3, 0, Qt::RightButton);
    EXPECT_TRUE(WaitFor([&] { return !said.isEmpty(); }));
    // Amplified: the quiet recording brought up to full scale (gain limit 44.67).
    ClickButton(window, "Amplify sound record.");
    files.NextFile(folder + "/laut.wav");
    RecordingsPickFromMenu("&Save audio record as .wav file");
    ClickCell(grid, 2, 0, Qt::RightButton);
    EXPECT_TRUE(RecordingsBytes(folder + "/laut.wav") == RecordingsWave(16000, RecordingsNormalised(quiet.inTime, 44.67)))
        << RecordingsHeader(RecordingsBytes(folder + "/laut.wav")).toStdString();
    ClickButton(window, "Amplify sound record.");
    // Save all: one file per stored recording, named after its entry.
    files.NextFile(folder + "/Hof.wav");
    RecordingsPickFromMenu("&Save all audio recordings as .wav files");
    ClickCell(grid, 2, 0, Qt::RightButton);
    ClickButton(window, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
  EXPECT_EQ(said, QStringList{"The file " + xdg.Path("documents") + "/kein Ordner/Aufnahme.wav could not be written."});
  EXPECT_TRUE(RecordingsBytes(one) == quietWav);
  const QString first = folder + "/Hof.SOUND1_" + Calendar(m.startTime + 4, "%d%b%Y %H.%M.%S") + ".wav";
  const QString second = folder + "/Hof.SOUND2_" + Calendar(m.startTime + 6, "%d%b%Y %H.%M.%S") + ".wav";
  const QString third = folder + "/Hof.SOUND3_" + Calendar(m.startTime + 9, "%d%b%Y %H.%M.%S") + ".wav";
  EXPECT_TRUE(RecordingsBytes(first) == quietWav) << first.toStdString();
  EXPECT_TRUE(RecordingsBytes(second) == RecordingsWave(24000, mid.inTime)) << second.toStdString();
  EXPECT_TRUE(RecordingsBytes(third) == lastWav) << third.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({QFileInfo(one).fileName(), QFileInfo(first).fileName(), QFileInfo(second).fileName(), QFileInfo(third).fileName(), "laut.wav"}) )
      << QDir(folder).entryList(QDir::Files | QDir::Hidden).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, RecordingsRoad,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
