// The Download page's delete step against the simulator through the real server: after five
// files were downloaded and "delete all" was answered Yes, a delete that fails is named to the
// user, whether the instrument refused it or the line died; a dead line ends the deletes.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "comm_test_support.h"
#include "instmgr/download/download_page.h"
#include "platform/ui/ui_test_support.h"

namespace {

constexpr uint16_t kDeleteFileOperation = 37138;

// The program's side of a binary download: every record of the container translated.
struct DeleteStepHost : comm::DownloadHost {
  int files = 0;
  bool IsQ47FirmwareAtLeast(float) override { return false; }
  bool IsVyxFirmwareAtLeast(float) override { return false; }
  int InstrumentMode() override { return 0; }
  int SerialNumber() override { return 123; }
  bool InstrumentModeChanged() override { return false; }
  bool CanUseZModem() override { return false; }
  void SetUseZModem(bool) override {}
  void SetAskGeneralInfo(bool) override {}
  bool OpenContainer(const CString&, std::vector<int>* positions) override {
    if (positions)
      for (int n = 1; n <= files; ++n) positions->push_back(n);
    return true;
  }
  bool SaveActiveDocumentAs() override { return false; }
  void AddLogEntry(int) override {}
};

// The instrument's deletes by name: the one numbered `refused` (from 1) is answered "Invalid
// Request" while the line lives on; after the one numbered `deadAfter` the line is dead (no
// request gets an answer).
struct DeleteStepFaults : sim::Behaviour {
  int refused = 0, deadAfter = 0;
  int deletes = 0;
  std::optional<sim::Answer> Handle(std::span<const uint8_t> req, sim::LinkKind, sim::ModelState&) override {
    if (deadAfter > 0 && deletes >= deadAfter) return sim::Answer{{}, true};
    const bool isDelete = req.size() > 5 && req[0] == 0x01 && uint16_t(req[3] | req[4] << 8) == kDeleteFileOperation;
    if (!isDelete) return std::nullopt;
    if (++deletes != refused) return std::nullopt;
    sim::Bytes length{4, 0, 0, 0}, status(4);
    const uint32_t invalid = sim::InstrumentModel::kStatusInvalidRequest;
    std::memcpy(status.data(), &invalid, 4);
    return sim::Answer{{length, status}, false};
  }
};

// Yes to "delete all", No to saving first, on a Q47 holding five files; the faults begin at the
// deletes. The files that stay on the instrument are the ones the user is told of, by name,
// after the reused text of the Manual Control file list; nothing is said when every delete went
// through, and a dead line is not asked for the deletes after it.
TEST(DownloadDeleteStep, FilesThatStayOnTheInstrumentAreNamed) {
  platform::uitest::TestApp();
  const std::vector<std::string> names{"SLM0001.B00", "SLM0002.B00", "SLM0003.B00", "SLM0004.B00", "SLM0005.B00"};
  struct Case {
    const char* what;
    int refused, deadAfter;
    std::vector<int> kept;  // positions (from 0) of the files left on the instrument
    int deletesAsked;  // of the server
  } cases[] = {
      {"every delete goes through", 0, 0, {}, 5},
      {"the instrument refuses the third", 3, 0, {2}, 5},
      {"the line dies after the second", 0, 2, {2, 3, 4}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commtest::Instrument in(commtest::Link::kSerial);
    in.model.ClearFiles();
    for (const std::string& name : names)
      in.model.AddFile({name, fixtures::Bytes(2000, static_cast<uint8_t>(name[6])), 1700000000});
    ASSERT_EQ(in.Connect(), 1) << std::hex << in.facade->LastResult();
    g_pCommMngr = in.facade.get();
    g_strInstrumentModel = u"Q47";
    auto faults = std::make_shared<DeleteStepFaults>();
    faults->refused = c.refused;
    faults->deadAfter = c.deadAfter;
    in.model.AddBehaviour(faults);

    DeleteStepHost host;
    host.files = static_cast<int>(names.size());
    {
      CIMDownloadPage page(&host);
      page.OnRefresh();
      ASSERT_EQ(page.List()->topLevelItemCount(), 5);
      for (int i = 0; i < 5; ++i) page.List()->topLevelItem(i)->setSelected(true);
      in.dialogs.Clear();
      in.dialogs.AnswerText("delete all files", platform::IDYES);
      in.dialogs.AnswerText("save the downloaded file(s)", platform::IDNO);
      page.OnDownloadFiles();
    }
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();

    std::vector<std::string> kept, onTheInstrument;
    QStringList keptNames;
    for (int k : c.kept) {
      kept.push_back(names[static_cast<size_t>(k)]);
      keptNames << QString::fromStdString(names[static_cast<size_t>(k)]);
    }
    for (const auto& f : in.model.files()) onTheInstrument.push_back(f.name);
    EXPECT_EQ(onTheInstrument, kept);
    EXPECT_EQ(in.comm->Count(kDeleteFileOperation), c.deletesAsked);
    QStringList told;
    for (const QString& t : in.dialogs.MessageTexts())
      if (!t.contains("delete all files") && !t.contains("save the downloaded file(s)")) told << t;
    if (kept.empty()) EXPECT_TRUE(told.isEmpty()) << told.join("|").toStdString();
    else EXPECT_EQ(told.join("|").toStdString(), ("Failed to delete file from the Q47!\n" + keptNames.join('\n')).toStdString());
  }
}

}  // namespace
