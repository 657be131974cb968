// A download as a user meets it when things go wrong, through the program's windows against the
// simulated instrument over the real server: several files, the user's Cancel half-way, the
// instrument dying in the second file (block transfer and ZMODEM each), and a folder the user
// chose that takes no file. Each time the user is told what happened and nothing else, no record
// window stands for what did not arrive, nothing of the attempt stays beside the files the user
// keeps, the link stays up while the instrument does and it keeps every file, and the next
// download brings the files whole, byte for byte as the instrument holds them; a record
// downloaded again opens a window of its own beside the first.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "comm/comm_mngr.h"
#include "controls/wait_dlg.h"
#include "harness/program_fixture.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "platform/folders.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "records/support/folders_cal.h"
#include "shell/document/corvane_doc.h"
#include "tools/sim/instrument_model.h"

namespace acceptance {
namespace {

enum class LossesTransfer { kBinary, kZModem };
const char* LossesTransferName(LossesTransfer t) { return t == LossesTransfer::kBinary ? "Binary" : "ZModem"; }
void PrintTo(LossesTransfer t, std::ostream* out) { *out << LossesTransferName(t); }

// The sound-level files of `instrument-sim --without clock --more-files 2`, as it stores them:
// the first of its three measurements, then the two more (dated an hour apart from 1700010800).
std::vector<std::vector<uint8_t>> LossesServedFiles() {
  std::vector<std::vector<uint8_t>> out;
  for (const sim::StoredFile& f : sim::InstrumentModel("Q47", "Q4700123").files())
    if (f.name.rfind("SLM0001.", 0) == 0) out.push_back(f.data);
  for (uint32_t k = 0; k < 2; ++k)
    out.push_back(sim::StoredMeasurement(0, "Q47", "Q4700123", k == 0 ? "SLM0002" : "SLM0003", "Later",
                                         1700010800u + k * 3600u));
  return out;
}

// The files inside a container as it lies on disk ("HV", "BIN", version, count, the sizes, then
// the files back to back); empty when it is no whole container.
std::vector<std::vector<uint8_t>> LossesContainerFiles(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  auto word = [&bytes](qsizetype at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.constData() + at, 4);
    return v;
  };
  if (bytes.size() < 16 || word(0) != 0x4856u || word(4) != 0x42494Eu) return {};
  const uint32_t count = word(12);
  qsizetype at = 16 + 4 * qsizetype(count);
  std::vector<std::vector<uint8_t>> files;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = word(16 + 4 * qsizetype(i));
    if (at + qsizetype(size) > bytes.size()) return {};
    files.emplace_back(bytes.constData() + at, bytes.constData() + at + size);
    at += size;
  }
  return at == bytes.size() ? files : std::vector<std::vector<uint8_t>>{};
}

// What a download left where it writes: containers and part files in the program's data
// folder (hidden ones too), and ZMODEM folders in the temporary folder.
QStringList LossesLeftovers() {
  QStringList left;
  const QDir data(QString::fromStdU16String(GetCommonDataFolder(false)));
  for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name.contains("hvbin") || name.contains(".part") || name.startsWith('.')) left << name;
  const QDir temp(QString::fromStdString(platform::TempFolder().string()));
  for (const QString& name : temp.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
    if (name.startsWith("corvane-zmodem")) left << name;
  return left;
}

// The identifiers of a record document's records, in order.
QStringList LossesIdentifiers(CCorvaneDoc* doc) {
  QStringList ids;
  for (int i = 0; i < doc->Records().GetCount(); ++i)
    ids << QString::fromStdU16String(doc->Records().GetRecordAt(i)->headerTexts[CNorvRecord::kTextIdentifier]);
  return ids;
}

// A folder that takes no new file: read-only for a user, immutable for root (whom the mode
// bits do not stop). Unlocked again on destruction, so that the temporary home can go.
class LossesLockedFolder {
 public:
  explicit LossesLockedFolder(const QString& path) : m_path(path) {
    QDir().mkpath(path);
    const std::string p = path.toStdString();
    if (::geteuid() != 0) {
      m_locked = ::chmod(p.c_str(), 0555) == 0;
    } else if (int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        m_locked = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
    // The system's own words for a file made there, worked out here.
    const std::string probe = p + "/probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      m_locked = false;
    } else {
      m_reason = QString::fromLocal8Bit(std::strerror(errno));
    }
  }
  ~LossesLockedFolder() {
    const std::string p = m_path.toStdString();
    ::chmod(p.c_str(), 0755);
    if (int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    }
  }
  bool Locked() const { return m_locked && !m_reason.isEmpty(); }
  const QString& Reason() const { return m_reason; }

 private:
  QString m_path;
  bool m_locked = false;
  QString m_reason;
};

class DownloadLossesBase : public ProgramFixture {
 protected:
  bool ZModem() const { return m_zmodem; }
  bool m_zmodem = false;

  // The simulator on the serial line with its clock left out (its files keep the bytes it was
  // built with), ZMODEM offered when the case asks for it.
  void StartLossesInstrument(const QStringList& extra) {
    QStringList args{"--without", "clock"};
    if (ZModem()) args << "--zmodem";
    StartSerialSimulator(args + extra);
    StartProgram();
    // An instrument whose clock does not run is set to the computer's time as the link opens.
    answer.Always("Bad date/time in the Instrument", "OK");
  }

  // Downloads these rows to the end: a new record window; the new document (null: none came).
  CCorvaneDoc* LossesDownload(QWidget* page, const QStringList& names) {
    SelectFileRows(page, names);
    const size_t before = Documents().size();
    if (!ClickButton(page, "Download")) return nullptr;
    if (!WaitFor([&] { return Documents().size() > before; }, 120000)) return nullptr;
    Settle(200);
    return Documents().back();
  }

  const QStringList kLossesAll{"SLM0001.B00", "SLM0002.B00", "SLM0003.B00"};
};

class DownloadLossesRoad : public DownloadLossesBase, public ::testing::WithParamInterface<LossesTransfer> {
 protected:
  DownloadLossesRoad() { m_zmodem = GetParam() == LossesTransfer::kZModem; }
};

// Three files chosen, Cancel pressed in the progress window while the second one comes. The
// user reads "The download has been canceled." and nothing more (no lost link, no failure);
// no record window opens and nothing of the attempt is left; the Instrument Manager stays open
// on a link that still answers, and the list shows the three files again. Then the same three
// come whole into one record window (the container holds the instrument's bytes), and the
// second of them downloaded once more opens a window of its own while the first keeps its three
// records; both are unsaved downloads.
TEST_P(DownloadLossesRoad, CancelHalfWayKeepsEveryFileAndTheNextDownloadIsWhole) {
  StartLossesInstrument({"--more-files", "2"});
  QStringList said;
  answer.When("The download has been canceled.", [&](QWidget* box) {
    said << MessageText(box);
    ClickButton(box, "OK");
  });
  // The user's Cancel, as soon as the progress window names the second file.
  QString cancelledAt;
  QTimer canceller;
  QObject::connect(&canceller, &QTimer::timeout, [&] {
    if (!cancelledAt.isEmpty()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* progress = dynamic_cast<CProgDlg*>(w); progress && progress->isVisible())
        if (progress->StatusText().contains("[file 2 of 3]")) {
          cancelledAt = progress->StatusText();
          ClickButton(progress, "Cancel");
        }
  });
  CCorvaneDoc* all = nullptr;
  CCorvaneDoc* again = nullptr;
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return FileRows(page) == kLossesAll; }, 30000)) << FileRows(page).join(", ").toStdString();
    SelectFileRows(page, kLossesAll);
    canceller.start(5);
    ClickButton(page, "Download");
    ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }, 120000)) << answer.Seen().join('\n').toStdString();
    canceller.stop();
    EXPECT_EQ(cancelledAt.toStdString(), "Downloading SLM0002.B00 [file 2 of 3]");
    Settle(300);
    EXPECT_EQ(said, QStringList{"The download has been canceled."});
    EXPECT_TRUE(Windows().empty()) << "a record window of a cancelled download";
    EXPECT_TRUE(LossesLeftovers().isEmpty()) << LossesLeftovers().join(", ").toStdString();
    ASSERT_TRUE(sheet->isVisible()) << "the Instrument Manager closed on a Cancel";
    ASSERT_NE(g_pCommMngr, nullptr) << "the link went with the Cancel";
    EXPECT_EQ(FileRows(page), kLossesAll) << "the instrument lost a file";

    all = LossesDownload(page, kLossesAll);
    ASSERT_NE(all, nullptr) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(LossesIdentifiers(all), (QStringList{"SLM0001", "SLM0002", "SLM0003"}));
    if (!ZModem()) {
      const auto held = LossesContainerFiles(QString::fromStdU16String(GetCommonDataFolder(true)) + "norv.hvbin");
      EXPECT_TRUE(held == LossesServedFiles()) << "the container does not hold the instrument's files whole";
    }
    again = LossesDownload(page, {"SLM0002.B00"});
    ASSERT_NE(again, nullptr) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(FileRows(page), kLossesAll);
  });
  ASSERT_EQ(Documents().size(), 2u);
  EXPECT_EQ(LossesIdentifiers(Documents()[0]), (QStringList{"SLM0001", "SLM0002", "SLM0003"}));
  EXPECT_EQ(LossesIdentifiers(Documents()[1]), QStringList{"SLM0002"});
  for (CCorvaneDoc* doc : Documents()) EXPECT_TRUE(doc->IsModified()) << "a download counted as saved";
  QStringList left = LossesLeftovers();
  left.removeAll("norv.hvbin");
  EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
  answer.Always("Save changes to", "No");
  Disconnect();
}

// "Save .hvbin File" ticked and a folder chosen that takes no file (read-only): the user reads
// which file could not be written and the system's reason; no record window, nothing in the
// folder, the link up; the same download into another folder then opens the record.
TEST_P(DownloadLossesRoad, AChosenFolderThatTakesNoFileSaysWhyAndTheNextChoiceDownloads) {
  const QString locked = xdg.Path("documents") + "/locked";
  LossesLockedFolder folder(locked);
  if (!folder.Locked()) GTEST_SKIP() << "no folder can be made read-only here";
  StartLossesInstrument({});
  const QString refused = locked + "/site.hvbin";
  QString said;
  answer.When(ZModem() ? "Unable to convert the downloaded files" : "Failed to download file", [&](QWidget* box) {
    said = MessageText(box);
    ClickButton(box, "OK");
  });
  CCorvaneDoc* doc = nullptr;
  const QString taken = xdg.Path("documents") + "/site.hvbin";
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return FileRows(page).contains("SLM0001.B00"); }, 30000));
    auto* save = Find<QAbstractButton>(page, "Save .hvbin File");
    ASSERT_NE(save, nullptr);
    Click(save);
    ASSERT_TRUE(save->isChecked());
    SelectFileRows(page, {"SLM0001.B00"});
    files.NextFile(refused);
    ClickButton(page, "Download");
    ASSERT_TRUE(WaitFor([&] { return !said.isEmpty(); }, 120000)) << answer.Seen().join('\n').toStdString();
    Settle(300);
    const QString expected =
        ZModem() ? QString("Unable to convert the downloaded files into %1.\n%2").arg(refused, folder.Reason())
                 : QString("Failed to download file SLM0001.B00.\n\nCause: E_FAILEDOPENFILE1\nThe file %1 could not be "
                           "written:\n%2\n\n")
                       .arg(refused, folder.Reason());
    EXPECT_TRUE(said.startsWith(expected)) << said.toStdString() << "\n---- expected to begin with\n"
                                           << expected.toStdString();
    EXPECT_TRUE(Windows().empty());
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(LossesLeftovers().isEmpty()) << LossesLeftovers().join(", ").toStdString();
    ASSERT_TRUE(sheet->isVisible()) << "the Instrument Manager closed on a folder that took no file";
    EXPECT_TRUE(FileRows(page).contains("SLM0001.B00"));

    files.NextFile(taken);
    doc = LossesDownload(page, {"SLM0001.B00"});
  });
  ASSERT_NE(doc, nullptr) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(LossesIdentifiers(doc), QStringList{"SLM0001"});
  if (!ZModem()) {
    const auto held = LossesContainerFiles(taken);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0] == LossesServedFiles()[0]);
  }
  answer.Always("Save changes to", "No");
  Disconnect();
}

// Two files, and the instrument dies half-way through the second one (the block transfer: the
// line hangs up at the second file's first block; ZMODEM: the simulator ends in the middle of
// its send). The file that arrived still becomes its record window - in the container byte for
// byte as the instrument stored it - and nothing of the second; the second is named as failed,
// the lost connection is said, and nothing of the transfer is left behind.
TEST_P(DownloadLossesRoad, InstrumentGoneInTheSecondFileKeepsTheFirstWhole) {
  const size_t first = LossesServedFiles()[0].size();
  // The block transfer counts the file's 4 trailing bytes too; a ZMODEM send of a folder is
  // about the file's size, so one and a half files is inside the second.
  const size_t goneAfter = ZModem() ? first * 3 / 2 : first + 4 + 1;
  StartLossesInstrument({"--more-files", "1", "--gone-after", QString::number(goneAfter)});
  QStringList said;
  for (const char* text : {"Failed to download file", "Connection to instrument has been lost."})
    answer.When(text, [&](QWidget* box) {
      said << MessageText(box);
      ClickButton(box, "OK");
    });
  ConnectRs232([&](CIMPropertySheet* sheet) {
    QWidget* page = ShowPage(sheet, "Download");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitFor([&] { return FileRows(page).contains("SLM0002.B00"); }, 30000));
    SelectFileRows(page, {"SLM0001.B00", "SLM0002.B00"});
    ClickButton(page, "Download");
    ASSERT_FALSE(said.isEmpty()) << answer.Seen().join('\n').toStdString();
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); }, 60000)) << "the sheet stayed open on a lost link";
  });
  // The lost connection is said as the Instrument Manager closes.
  ASSERT_TRUE(WaitFor([&] { return said.size() == 2; }, 30000)) << answer.Seen().join('\n').toStdString();
  EXPECT_TRUE(said[0].startsWith("Failed to download file SLM0002.B00.\n\nCause: ")) << said[0].toStdString();
  EXPECT_EQ(said[1].toStdString(), "Connection to instrument has been lost.");
  ASSERT_EQ(Documents().size(), 1u) << answer.Seen().join('\n').toStdString();
  EXPECT_EQ(LossesIdentifiers(Documents()[0]), QStringList{"SLM0001"});
  if (!ZModem()) {
    const auto held = LossesContainerFiles(QString::fromStdU16String(GetCommonDataFolder(true)) + "norv.hvbin");
    ASSERT_EQ(held.size(), 2u) << "no whole container";
    EXPECT_TRUE(held[0] == LossesServedFiles()[0]) << "the first file is not the instrument's";
    EXPECT_TRUE(held[1].empty()) << "the file cut short joined the container";
  }
  EXPECT_EQ(LossesLeftovers(), QStringList{"norv.hvbin"});
  EXPECT_TRUE(WaitFor([] { return g_pCommMngr == nullptr; }, 60000)) << "the lost link stayed";
  EXPECT_TRUE(CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::minutes(2)));
  answer.Always("Save changes to", "No");
}

INSTANTIATE_TEST_SUITE_P(Transfers, DownloadLossesRoad,
                         ::testing::Values(LossesTransfer::kBinary, LossesTransfer::kZModem),
                         [](const ::testing::TestParamInfo<LossesTransfer>& info) {
                           return std::string(LossesTransferName(info.param));
                         });

}  // namespace
}  // namespace acceptance
