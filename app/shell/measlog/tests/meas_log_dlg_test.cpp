// The measurement log on a record with every kind of entry and two recordings: the grid's
// texts and images (a surplus recording entry shows the missing image, the last real one the
// speaker), the detail texts of clock corrections and markers, playing through the desktop's
// player into a private folder (the second name when the first cannot be written), a
// vanished side file playing nothing, saving one or all recordings, and a save of a recording
// that cannot be read saying so. A long log's rows take their height without the scroll range
// being worked out again for every entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "comm/wave_header.h"
#include "records/record/norv_record.h"
#include "shell/measlog/meas_log_dlg.h"
#include "shell/measlog/recording_files.h"

namespace {

using shell::CNorvMeasLogDlg;

constexpr int64_t kT0 = 1700000000;

// Opens nothing, but remembers what the first column showed while the player was started.
class Player : public platform::ScriptedDialogServices {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened << url.toLocalFile();
    if (dlg && dlg->Grid()) {
      if (CGridCellBase* c = dlg->Grid()->GetCell(row, 0)) {
        imageWhilePlaying = c->GetImage();
        backWhilePlaying = c->GetBackClr();
      }
    }
    ScriptedDialogServices::OpenUrl(url);
    return ok;
  }
  CNorvMeasLogDlg* dlg = nullptr;
  int row = 0;
  QStringList opened;
  int imageWhilePlaying = -1;
  COLORREF backWhilePlaying = 0;
  bool ok = true;
};

std::vector<int16_t> Ramp(int n, int16_t step) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[size_t(i)] = int16_t((i % 50) * step);
  return s;
}

// Rows 1..10: Run, Voice 1, Sound 2 (event), Time Sync, Marker (cause 512), File Avg,
// Sound 3 (surplus: the record holds two recordings), Calibration Check (Preamp Connected),
// an unknown kind, Stop.
struct MeasLogFixture : ::testing::Test {
  MeasLogFixture() : install(&dialogs) {
    platform::uitest::TestApp();
    record.headerTexts[CNorvRecord::kTextModel] = u"Q47 NORV";
    record.headerTexts[CNorvRecord::kTextFirmware] = u"2.2";
    record.headerTexts[CNorvRecord::kTextIdentifier] = u"site7";
    record.freeTexts[1] = u"Truck";
    CMeasLog& log = record.measLog;
    log.AddTypedRecording(record.audioSide, int32_t(voice.size()), 1, 8000, int32_t(voice.size() * 2), voice.data(), 16, 1);
    log.AddRecording(record.audioSide, int32_t(sound.size()), 12000, int32_t(sound.size() * 2), sound.data(), 0, 10.0f, 0, 16, 1);
    log.AddEntry(kLogRun, 256, kT0, 0, 0);
    log.AddEntry(kLogVoiceAnnotation, 256, kT0 + 5, 0, 0);
    log.AddEntry(kLogSound, 256, kT0 + 10, 0, 0);
    log.AddEntry(kLogTimeSync, 256, kT0 + 20, 40000, 0);
    log.AddEntry(kLogMarker, 512, kT0 + 30, 0, 0);
    log.AddEntry(kLogFileAvg, 0, kT0 + 40, 0, 0);
    log.AddEntry(kLogSound, 512, kT0 + 50, 0, 0);
    log.AddEntry(kLogCalibrationCheck, 8192, kT0 + 60, 0, 0);
    log.AddEntry(99, 1024, kT0 + 70, 0, 0);
    log.AddEntry(kLogStop, 1024, kT0 + 80, 0, 0);
  }
  void Click(CNorvMeasLogDlg& dlg, int row, int col, int code = GN_CLICK) {
    GridNotifyInfo info;
    info.hdr = {dlg.Grid(), CNorvMeasLogDlg::IDC_GRID, code};
    info.row = row;
    info.col = col;
    dlg.OnGridNotify(info);
  }
  static std::vector<uint8_t> Bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
  }
  // The 44-byte header of one 16-bit channel and the samples, little-endian.
  static std::vector<uint8_t> Wave(int rate, const std::vector<int16_t>& s) {
    std::vector<uint8_t> b = wave::PcmHeader(uint32_t(rate), 1, s.size() * 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    b.insert(b.end(), bytes, bytes + s.size() * 2);
    return b;
  }

  platform::uitest::TempXdg xdg;
  // The entries' times are the instrument's own: another zone shows them as they were counted.
  platform::uitest::ScopedTimeZone zone{"Europe/Berlin"};
  Player dialogs;
  platform::DialogServicesInstall install;
  std::vector<int16_t> voice = Ramp(400, 20), sound = Ramp(600, -30);
  CNorvRecord record;
};

TEST_F(MeasLogFixture, GridShowsEveryEntryWithItsTextsAndImages) {
  CNorvMeasLogDlg dlg(&record);
  CGridCtrl* g = dlg.Grid();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetRowCount(), 11);
  ASSERT_EQ(g->GetColumnCount(), 4);
  EXPECT_EQ(g->GetFixedRowCount(), 1);
  EXPECT_EQ(g->GetFixedColumnCount(), 1);
  EXPECT_EQ(g->IsEditable(), false);
  EXPECT_EQ(g->GetItemText(0, 1), "Record Type");
  EXPECT_EQ(g->GetItemText(0, 2), "Cause");
  EXPECT_EQ(g->GetItemText(0, 3), "Date");
  struct Row { const char* type; const char* cause; int image; };
  const Row rows[] = {
      {"Run", "Key", -1},
      {"Voice Annotation 1", "Key", CNorvMeasLogDlg::kImageSpeaker},
      {"Sound 2", "Event", CNorvMeasLogDlg::kImageSpeaker},  // the last recording that exists
      {"Time Sync", "Correction > 3600s", -1},
      {"Marker", "Truck", -1},
      {"File Avg", "", CNorvMeasLogDlg::kImageFileAvg},
      {"Sound 3", "Measurement", CNorvMeasLogDlg::kImageMissing},
      {"Calibration Check", "Preamp Connected", -1},
      {"", "Timer", -1},
      {"Stop", "Timer", -1},
  };
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(g->GetItemText(i + 1, 1), rows[i].type);
    EXPECT_EQ(g->GetItemText(i + 1, 2), rows[i].cause);
    EXPECT_EQ(g->GetItemImage(i + 1, 0), rows[i].image);
  }
  EXPECT_EQ(g->GetItemText(1, 3), "2023-Nov-14 22:13:20");  // the instrument's clock, not moved into the zone
}

// Counts the scroll bars' questions for their width: the grid asks once per bar each time it
// works out its scroll range, which sums the height of every row.
class ScrollBarQueries : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric m, const QStyleOption* option, const QWidget* widget) const override {
    if (m == PM_ScrollBarExtent && qobject_cast<const QScrollBar*>(widget)) ++count;
    return QProxyStyle::pixelMetric(m, option, widget);
  }
  mutable int count = 0;
};

TEST_F(MeasLogFixture, ALongLogWorksOutItsScrollRangeOnceNotPerEntry) {
  constexpr int kEntries = 5000;
  CNorvRecord longLog;
  for (int i = 0; i < kEntries; ++i) longLog.measLog.AddEntry(i % 2 ? kLogMarker : kLogTimeSync, 512, kT0 + i, 0, 0);
  const QString styleName = QApplication::style()->name();
  auto* style = new ScrollBarQueries(QStyleFactory::create(styleName));
  QApplication::setStyle(style);
  struct Restore {
    QString name;
    ~Restore() { QApplication::setStyle(QStyleFactory::create(name)); }
  } restore{styleName};
  int queries = 0;
  {
    CNorvMeasLogDlg dlg(&longLog);
    queries = style->count;
    CGridCtrl* g = dlg.Grid();
    ASSERT_EQ(g->GetRowCount(), kEntries + 1);
    const uint32_t h = g->GetRowHeight(0);
    int others = 0;
    for (int r = 1; r <= kEntries; ++r) others += g->GetRowHeight(r) != h;
    EXPECT_EQ(others, 0);
    EXPECT_EQ(g->GetVirtualHeight(), (kEntries + 1) * int(h));
    EXPECT_EQ(g->GetItemText(kEntries, 1), "Marker");
    EXPECT_GT(g->verticalScrollBar()->maximum(), (kEntries - 1) * int(h) - g->height());
  }
  EXPECT_GT(queries, 0);
  EXPECT_LT(queries, kEntries / 10);
}

TEST_F(MeasLogFixture, ClockCorrectionsByModelAndFirmware) {
  CNorvRecord vyx;
  vyx.headerTexts[CNorvRecord::kTextModel] = u"Vyx";
  CNorvRecord old;
  old.headerTexts[CNorvRecord::kTextModel] = u"Q47";
  old.headerTexts[CNorvRecord::kTextFirmware] = u"2.1";
  struct Case { const CNorvRecord* r; int cause; int value; const char* text; };
  const Case cases[] = {
      {&record, 256, 40000, "Correction > 3600s"}, {&record, 256, -36010, "Correction <-3600s"},
      {&record, 256, 36000, "Correction  3600.0"}, {&record, 512, 123, "Correction  -12.3"},
      {&old, 256, 40000, "Correction  40000"},     {&vyx, 512, 7, "Correction  -7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CNorvMeasLogDlg::GetEventDetailText(*c.r, kLogTimeSync, c.cause, c.value), c.text) << c.value;
  EXPECT_EQ(CNorvMeasLogDlg::GetEventDetailText(record, kLogMarker, 256 * 11, 0), "");
  EXPECT_EQ(CNorvMeasLogDlg::GetEventDetailText(record, kLogSound, 2048, 0), "");
  EXPECT_EQ(CNorvMeasLogDlg::GetEventTypeText(134), "Preamp Change");
}

TEST_F(MeasLogFixture, PlayWritesThePrivateFileAndStartsThePlayer) {
  CNorvMeasLogDlg dlg(&record);
  dialogs.dlg = &dlg;
  dialogs.row = 2;
  Click(dlg, 2, 0);
  ASSERT_EQ(dialogs.opened.size(), 1);
  const QString first = dialogs.opened[0];
  EXPECT_EQ(QFileInfo(first).fileName(), "CorvaneTempAudio1.wav");
  // A folder of this user's own, not the shared temporary folder itself.
  EXPECT_EQ(QFileInfo(QFileInfo(first).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  EXPECT_EQ(Bytes(first), Wave(8000, voice));
  EXPECT_EQ(dialogs.imageWhilePlaying, CNorvMeasLogDlg::kImagePlaying);
  EXPECT_EQ(dialogs.backWhilePlaying, GridRGB(144, 238, 144));
  EXPECT_EQ(dlg.Grid()->GetItemImage(2, 0), CNorvMeasLogDlg::kImageSpeaker);

  // The first name cannot be written (here a folder stands in its place): the second is used.
  std::filesystem::remove(first.toStdString());
  std::filesystem::create_directory(first.toStdString());
  dialogs.row = 3;
  dialogs.ok = false;
  Click(dlg, 3, 0);
  ASSERT_EQ(dialogs.opened.size(), 2);
  EXPECT_EQ(QFileInfo(dialogs.opened[1]).fileName(), "CorvaneTempAudio2.wav");
  EXPECT_EQ(Bytes(dialogs.opened[1]), Wave(12000, sound));
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Unable to launch media player.  Code 0"});
  std::filesystem::remove(first.toStdString());

  // Other columns, other kinds and the surplus entry play nothing.
  Click(dlg, 2, 1);
  Click(dlg, 1, 0);
  Click(dlg, 7, 0);
  EXPECT_EQ(dialogs.opened.size(), 2);

  // A link standing in the first name's place is replaced, never written through.
  const std::filesystem::path victim = xdg.Path("documents/victim.txt").toStdString();
  std::filesystem::create_directories(victim.parent_path());
  platform::WriteFileAtomically(victim, "keep", 4);
  std::filesystem::create_symlink(victim, first.toStdString());
  Click(dlg, 2, 0);
  ASSERT_EQ(dialogs.opened.size(), 3);
  EXPECT_EQ(dialogs.opened[2], first);
  EXPECT_FALSE(std::filesystem::is_symlink(first.toStdString()));
  EXPECT_EQ(Bytes(first), Wave(8000, voice));
  EXPECT_EQ(platform::ReadWholeFile(victim).size(), 4u);
}

TEST_F(MeasLogFixture, AmplifiedPlaybackIsNormalisedAndTheSwitchIsRemembered) {
  {
    CNorvMeasLogDlg dlg(&record);
    dlg.AmplifyBox()->click();
    Click(dlg, 2, 0);
  }
  EXPECT_EQ(platform::Profile::GetInt("RecordDefaults", "Amplify SR", 0), 1);
  ASSERT_EQ(dialogs.opened.size(), 1);
  const std::vector<uint8_t> bytes = Bytes(dialogs.opened[0]);
  ASSERT_EQ(bytes.size(), 44 + voice.size() * 2);
  int peak = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    int16_t s;
    std::memcpy(&s, &bytes[i], 2);
    peak = std::max(peak, std::abs(int(s)));
  }
  // The ramp's peak of 980 is raised by at most 44.67 times.
  EXPECT_GT(peak, 980 * 30);
  EXPECT_LE(peak, 980 * 45);
  CNorvMeasLogDlg again(&record);
  EXPECT_TRUE(again.AmplifyBox()->isChecked());
}

TEST_F(MeasLogFixture, AVanishedSideFilePlaysNothing) {
  std::filesystem::remove(record.audioSide.Path());
  CNorvMeasLogDlg dlg(&record);
  Click(dlg, 2, 0);
  EXPECT_TRUE(dialogs.opened.isEmpty());
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(MeasLogFixture, ContextMenuSavesOneRecordingAndOnlyOnRecordingRows) {
  CNorvMeasLogDlg dlg(&record);
  std::vector<std::vector<std::pair<int, QString>>> menus;
  dlg.m_trackMenu = [&](const std::vector<std::pair<int, QString>>& items, QPoint) {
    menus.push_back(items);
    return int(CNorvMeasLogDlg::ID_SAVE_ONE);
  };
  Click(dlg, 1, 0, GN_RCLICK);  // a Run row: no menu
  EXPECT_TRUE(menus.empty());
  const QString target = xdg.Path("documents/one.wav");
  dialogs.AnswerFile(target);
  Click(dlg, 3, 0, GN_RCLICK);
  ASSERT_EQ(menus.size(), 1u);
  ASSERT_EQ(menus[0].size(), 3u);
  EXPECT_EQ(menus[0][0].second, "&Play");
  EXPECT_EQ(menus[0][2].second, "&Save all audio recordings as .wav files");
  EXPECT_EQ(Bytes(target), Wave(12000, sound));
  const auto& asked = dialogs.Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().kind, platform::AskedDialog::SaveFile);
  EXPECT_EQ(asked.back().text, "Save audio record as .wav file");
}

// The user chose a name for a recording that cannot be had: no file, and a word that none was
// written, instead of a save that ends in silence.
TEST_F(MeasLogFixture, SavingARecordingThatCannotBeReadSaysSo) {
  struct Case {
    const char* what;
    int row;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"a sound entry the record holds no recording for", 7, [] {}},
      {"a voice annotation whose audio was never kept", 2,
       [this] { record.measLog.voiceAnnotations.GetAt(0)->inSideFile = 0; }},
      {"a sound recording whose side file has vanished", 3,
       [this] { std::filesystem::remove(record.audioSide.Path()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    CNorvMeasLogDlg dlg(&record);
    dlg.m_trackMenu = [](const std::vector<std::pair<int, QString>>&, QPoint) {
      return int(CNorvMeasLogDlg::ID_SAVE_ONE);
    };
    const QString target = xdg.Path(QString("documents/row%1.wav").arg(c.row));
    dialogs.Clear();
    dialogs.AnswerFile(target);
    Click(dlg, c.row, 0, GN_RCLICK);
    EXPECT_FALSE(QFileInfo::exists(target));
    const QStringList said = dialogs.MessageTexts();
    EXPECT_EQ(said.isEmpty() ? QString() : said.back(), QString("The file %1 could not be written.").arg(target));
  }
}

TEST_F(MeasLogFixture, SaveAllWritesEveryRecordingNextToTheBaseName) {
  CNorvMeasLogDlg dlg(&record);
  dialogs.AnswerFile(xdg.Path("documents/base.WAV"));
  dlg.OnSaveAll();
  QStringList names = QDir(xdg.Path("documents")).entryList(QDir::Files, QDir::Name);
  const QStringList expected = {"base.SOUND1_14Nov2023 22.13.30.wav", "base.VOICE1_14Nov2023 22.13.25.wav"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Bytes(xdg.Path("documents/" + expected[1])), Wave(8000, voice));
}

// Files that cannot be made are said, as Save One says them, never passed over in silence:
// a folder that is a regular file (chmod does not stop root), and a name that is a folder.
TEST_F(MeasLogFixture, SaveAllSaysWhichFilesCouldNotBeWritten) {
  const QString notAFolder = xdg.Path("documents/plain");
  std::ofstream(notAFolder.toStdString()) << "x";
  const QString voiceName = "base.VOICE1_14Nov2023 22.13.25.wav", soundName = "base.SOUND1_14Nov2023 22.13.30.wav";
  struct Case {
    QString chosen;
    QStringList unwritten;
  };
  const QDir inFile(notAFolder), docs(xdg.Path("documents"));
  for (const Case& c : {Case{notAFolder + "/base.wav", {inFile.filePath(voiceName), inFile.filePath(soundName)}},
                        Case{docs.filePath("base.wav"), {docs.filePath(soundName)}}}) {
    SCOPED_TRACE(c.chosen.toStdString());
    if (c.unwritten.size() == 1) {
      ASSERT_TRUE(QDir().mkpath(c.unwritten[0]));  // the sound's name is a folder
    }
    dialogs.Clear();
    CNorvMeasLogDlg dlg(&record);
    dialogs.AnswerFile(c.chosen);
    dlg.OnSaveAll();
    const QString expected = c.unwritten.size() == 1
                                 ? QString("The file %1 could not be written.").arg(c.unwritten[0])
                                 : QString("The files\n%1\ncould not be written.").arg(c.unwritten.join('\n'));
    EXPECT_EQ(dialogs.MessageTexts(), QStringList{expected});
  }
  // What could be written was.
  EXPECT_EQ(Bytes(docs.filePath(voiceName)), Wave(8000, voice));
}

TEST_F(MeasLogFixture, IncompleteRecordingsAreAnnounced) {
  auto* lost = new CSpeechData();
  lost->byteSize = 100;
  lost->sampleCount = 50;
  record.measLog.soundRecordings.Add(lost);
  CNorvMeasLogDlg dlg(&record);
  EXPECT_EQ(dialogs.MessageTexts(),
            QStringList{"One or more of the audio recordings in this record may be missing or incomplete."});
}

}  // namespace
