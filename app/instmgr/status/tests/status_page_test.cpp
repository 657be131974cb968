// The Status page against the simulator through the real server: its rows in their first
// order, the preamplifier rows that come and go, the clock check on the first activation, and
// a link that goes away under the page.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "controls/timeout_msg_box.h"
#include "instmgr/sheet/im_property_sheet.h"
#include "instmgr/tests/instmgr_test_bench.h"

namespace {

using commtest::Link;
using instmgrtest::Connected;
using instmgrtest::Le32;
using P = CIMStatusPage;

// The page in a sheet of its own, shown (which activates it).
struct Shown {
  CIMPropertySheet sheet{"Instrument Manager"};
  P* page = new P;
  int linkLost = 0;
  explicit Shown(const char* zone = "Asia/Kolkata") {
    page->m_clock.zone = [zone] { return QTimeZone(zone); };
    sheet.m_onLinkLost = [this] { ++linkLost; };
    sheet.AddPage(page);
  }
  void Show() {
    sheet.show();
    QCoreApplication::processEvents();
  }
};

TEST(StatusPage, FillsEveryRowInItsOrderAndFollowsThePreamplifier) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(0);
  c.in.model.SetPowerVoltages(4.2f, 5.0f, 2.5f);
  c.in.model.SetMemory(32768, 65536);
  c.in.model.SetPreampCode(11);  // KLP5503
  c.in.model.SetPreampBlock(sim::PreampSensorBlock(45.5f, 21.0f, 8.5f, 1234, 0x01020300));
  c.in.model.SetControl(sim::Tag("P3HT"), 0, Le32(2));
  Shown s;
  s.Show();
  P& page = *s.page;
  EXPECT_EQ(page.RowItems(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 17, 16, 19}));
  QStringList labels;
  for (int i = 0; i < page.StatusList()->topLevelItemCount(); ++i) labels << page.StatusList()->topLevelItem(i)->text(0);
  EXPECT_EQ(labels.mid(0, 4), (QStringList{"Model", "Serial Number", "Firmware Version", "NWX-KB Firmware Version"}));
  EXPECT_EQ(labels.mid(13), (QStringList{"     Serial Number", "     F/W Version", "     Temperature",
                                          "     Relative Humidity", "     Dew Point", "     Heater"}));
  const std::pair<int, QString> values[] = {
      {P::kModel, "Model Q47"},          {P::kSerial, "Q4700123"},        {P::kNetworkFirmware, "2.2099"},
      {P::kBattery, "4.2 V"},            {P::kUsbPower, "5.0 V"},         {P::kExternalPower, "0.0 V"},
      {P::kFreeMemory, "[ 50%] 32768 kB"}, {P::kTotalMemory, "65536 kB"}, {P::kRecords, "3 Files"},
      {P::kPreamp, "KLP5503"},           {P::kPreampSerial, "001234"},    {P::kPreampFirmware, "1.23"},
      {P::kTemperature, "21.0 °C"},      {P::kHumidity, "45.5 %"},        {P::kDewPoint, "8.5 °C"},
      {P::kHeater, "Low"},
  };
  for (const auto& [item, text] : values) EXPECT_EQ(page.RowText(item), text) << item;
  // In step with the computer, both clock rows read alike.
  EXPECT_EQ(page.RowText(P::kInstrumentTime), page.RowText(P::kComputerTime));
  EXPECT_TRUE(page.TimersRunning());
  EXPECT_TRUE(page.RefreshButton()->isEnabled());
  EXPECT_TRUE(c.in.dialogs.MessageTexts().isEmpty()) << c.in.dialogs.MessageTexts().join("|").toStdString();

  // Another preamplifier: the sensor rows go; a 918C40 brings back the four it has, at the end.
  c.in.model.SetPreampCode(1);
  page.OnTimer(P::kClockTimer);
  EXPECT_EQ(page.RowText(P::kPreamp), "KLPQ47");
  EXPECT_EQ(page.RowItems(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  c.in.model.SetPreampCode(4);
  page.OnTimer(P::kClockTimer);
  EXPECT_EQ(page.RowItems(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 17, 16}));

  // Memory and files refresh on the minute timer; the details toggle on the clock row.
  c.in.model.SetMemory(0, 0);
  page.OnTimer(P::kMemoryTimer);
  EXPECT_EQ(page.RowText(P::kFreeMemory), "[  0%] 0 kB");
  c.in.model.SetClockOffset(5000);
  page.OnListDoubleClick(page.StatusList()->topLevelItem(10));
  page.OnTimer(P::kClockTimer);
  const QString details = page.RowText(P::kInstrumentTime);
  EXPECT_TRUE(details.startsWith("Delta ")) << details.toStdString();
  EXPECT_NEAR(details.section(' ', 1, 1).toDouble(), 5.0, 0.1) << details.toStdString();
  EXPECT_TRUE(page.RowText(P::kInstrumentTime).contains("(Set RTT: 0.120)"));

  // Leaving the page stops both timers.
  EXPECT_TRUE(page.OnKillActive());
  EXPECT_FALSE(page.TimersRunning());
}

// Over a network link the page sees the loss itself: it stops its timers and tells the sheet
// once.
TEST(StatusPage, ALostNetworkLinkIsReportedOnceAndTheTimersStop) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(0);
  Shown s;
  s.Show();
  ASSERT_TRUE(s.page->TimersRunning());
  c.in.module->InjectFault(sim::NetFault::kDrop, -1);
  s.page->OnTimer(P::kClockTimer);
  EXPECT_EQ(s.linkLost, 1);
  EXPECT_FALSE(s.page->TimersRunning());
  s.page->OnTimer(P::kClockTimer);
  s.page->OnTimer(P::kMemoryTimer);
  s.page->OnRefresh();
  EXPECT_EQ(s.linkLost, 1);
  EXPECT_FALSE(s.page->TimersRunning());
}

// A tick of either timer that comes while another request waits (its wait window pumps the
// events) finds the link held: the read is refused, and the page keeps what its rows show: no
// error text, no row dropped, no lost link, and the waiting request still gets its answer.
TEST(StatusPage, ATickDuringAnotherRequestsWaitLeavesTheRowsAsTheyWere) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(0);
  c.in.model.SetMemory(32768, 65536);
  c.in.model.SetPreampCode(11);  // KLP5503: the sensor rows are there
  c.in.model.SetPreampBlock(sim::PreampSensorBlock(45.5f, 21.0f, 8.5f, 1234, 0x01020300));
  Shown s;
  s.Show();
  P& page = *s.page;
  auto rows = [&page] {
    QStringList out;
    for (int item : page.RowItems()) out << QString("%1=%2").arg(item).arg(page.RowText(item));
    return out;
  };
  for (int timer : {P::kClockTimer, P::kMemoryTimer}) {
    SCOPED_TRACE(timer == P::kClockTimer ? "clock timer" : "memory timer");
    const QStringList before = rows();
    ASSERT_TRUE(before.join("|").contains("KLP5503"));
    int fired = 0;
    c.in.wait.onPoll = [&] {
      if (fired++ == 0) page.OnTimer(timer);
    };
    c.in.facade->SetWaitWindow(&c.in.wait);
    CString serial;
    EXPECT_TRUE(c.in.facade->GetSerialNumber(&serial));
    c.in.facade->SetWaitWindow(static_cast<platform::WaitWindow*>(nullptr));
    c.in.wait.onPoll = nullptr;
    ASSERT_GT(fired, 0);
    EXPECT_EQ(serial, u"Q4700123");
    EXPECT_EQ(rows().join("\n").toStdString(), before.join("\n").toStdString());
    EXPECT_TRUE(c.in.dialogs.MessageTexts().isEmpty()) << c.in.dialogs.MessageTexts().join("|").toStdString();
    EXPECT_EQ(s.linkLost, 0);
    EXPECT_EQ(c.in.frame.linkLost, 0);
    EXPECT_TRUE(c.in.roles.Closed().empty());
    EXPECT_TRUE(page.TimersRunning());
  }
}

// The first activation's clock check, by the instrument's offset from the computer.
TEST(StatusPage, ClockCheckAsksOnlyBeyondAMinuteAndSetsClockAndTimeZoneOnYes) {
  struct Row {
    const char* label;
    int64_t offsetMs;
    int answer;       // 0: not asked
    QString question;  // the difference text
    bool set;
  } rows[] = {
      {"30 s behind", -30'000, 0, {}, false},
      {"150 s ahead, Yes", 150'000, platform::IDYES, "2.5 minutes", true},
      {"two hours behind, No", -7'200'000, platform::IDNO, "2.0 hours", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    Connected c(Link::kNetwork);
    c.in.model.SetClockOffset(r.offsetMs);
    if (r.answer) c.in.dialogs.AnswerText("Update Instrument Time?", r.answer);
    Shown s;
    s.Show();
    const auto& asked = c.in.dialogs.Asked();
    if (!r.answer) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text,
                "Instrument time is " + r.question + " different from computer time.\nUpdate Instrument Time?");
      EXPECT_EQ(asked[0].timeoutSeconds, 10);
      EXPECT_EQ(asked[0].type & 0xF0F, MB_YESNO | MB_DEFBUTTON2);
    }
    if (r.set) {
      EXPECT_LT(std::llabs(c.in.model.ClockOffsetMs()), 1000);
      EXPECT_EQ(c.Written("TZH1"), 5);
      EXPECT_EQ(c.Written("TZM1"), -30);
      EXPECT_EQ(s.sheet.m_bTimeZoneChanged, 1);
    } else {
      EXPECT_NEAR(static_cast<double>(c.in.model.ClockOffsetMs()), static_cast<double>(r.offsetMs), 1.0);
      EXPECT_FALSE(c.WasWritten("TZH1"));
      EXPECT_EQ(s.sheet.m_bTimeZoneChanged, 0);
    }
    // Once per page life: another activation asks nothing.
    c.in.dialogs.Clear();
    s.page->OnKillActive();
    s.page->OnSetActive();
    EXPECT_TRUE(c.in.dialogs.Asked().empty());
  }
}

// Left unanswered, the question takes No when its ten seconds have run out.
TEST(StatusPage, AnUnansweredClockQuestionEndsWithNo) {
  Connected c(Link::kNetwork);
  c.in.model.SetClockOffset(61'500);
  int ticks = 0;
  QString text;
  MessageBoxRunner previous = SetMessageBoxRunner([&](MessageBoxLogic& box, QWidget*) {
    text = QString::fromStdU16String(box.message());
    box.Start();
    for (;;) {
      ++ticks;
      if (auto answer = box.Tick()) return box.EndWithAnswer(*answer);
    }
  });
  Shown s;
  s.Show();
  SetMessageBoxRunner(previous);
  EXPECT_TRUE(text.startsWith("Instrument time is 61 seconds different")) << text.toStdString();
  EXPECT_EQ(ticks, 10);
  EXPECT_NEAR(static_cast<double>(c.in.model.ClockOffsetMs()), 61'500.0, 1.0);
}

TEST(StatusPage, AutoSyncSetsWithoutAQuestionAndABadDateIsReplacedAtOnce) {
  {
    SCOPED_TRACE("'DP04' on");
    Connected c(Link::kNetwork);
    c.in.model.SetClockOffset(30'000);
    c.in.model.SetControl(sim::Tag("DP04"), 0, Le32(1));
    Shown s;
    s.Show();
    EXPECT_TRUE(c.in.dialogs.Asked().empty());
    EXPECT_LT(std::llabs(c.in.model.ClockOffsetMs()), 1000);
    EXPECT_EQ(c.Written("TZH1"), 5);
    EXPECT_EQ(s.sheet.m_bTimeZoneChanged, 1);
  }
  {
    SCOPED_TRACE("1970");
    Connected c(Link::kNetwork);
    c.in.model.SetClock(0);
    Shown s;
    const QDate before = QDate::currentDate();
    s.Show();
    EXPECT_EQ(c.in.dialogs.MessageTexts(),
              QStringList{"Bad date/time in the Instrument.\nThe date and time have been synchronized with the "
                          "computer date and time."});
    InstrumentTime t;
    ASSERT_TRUE(c.in.facade->GetInstrumentTimeEx(&t));
    const QDate after = QDate::currentDate();  // the day may change meanwhile
    const QDate set(t.year, t.month, t.day);
    EXPECT_TRUE(set == before || set == after) << set.toString(Qt::ISODate).toStdString();
    EXPECT_FALSE(c.WasWritten("TZH1"));  // no time-zone step after this one
    EXPECT_EQ(s.sheet.m_bTimeZoneChanged, 0);
  }
}

TEST(StatusPage, AnInvalidClockIsToldInItsRowWhileTheLinkAnswers) {
  Connected c(Link::kNetwork);
  c.in.model.SetClock(0);
  Shown s;
  s.page->m_bClockChecked = TRUE;  // no clock check: the bad clock stays
  s.Show();
  EXPECT_EQ(s.page->RowText(P::kInstrumentTime), "Invalid time in the Instrument.\n Set the time");
  EXPECT_FALSE(s.page->RowText(P::kComputerTime).isEmpty());
  EXPECT_EQ(s.linkLost, 0);
}

TEST(StatusPage, AVyxOverSerialShowsNoExternalPowerOrNetworkModuleRow) {
  platform::uitest::TestApp();
  commtest::TheConfig();
  sim::InstrumentModel vyx("Vyx", "AB01234");
  vyx.SetFirmware(1, 5, 0);
  vyx.SetStatusWords(0x80000, 0x80 | 0x10000000, 0);
  vyx.SetClockOffset(0);
  sim::SerialFrontend line(vyx, sim::SerialFrontend::Options{});
  ASSERT_TRUE(line.Start());
  commtest::TheConfig().PointCom1At(line.slavePath());
  commtest::RecordingFrame frame;
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);
  {
    CNorvCommMngr facade(&frame);
    ASSERT_EQ(facade.Connect(u"RS232;1;115200"), 1);
    facade.SetConnectionType(CONNECT_RS232);
    g_pCommMngr = &facade;
    g_strInstrumentModel = u"Vyx";
    {
      Shown s;
      s.Show();
      EXPECT_EQ(s.page->RowItems(), (QList<int>{1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13}));
      EXPECT_EQ(s.page->RowText(P::kModel), "Tidewell Vyx®");
      EXPECT_EQ(s.page->RowText(P::kSerial), "AB01234");
      EXPECT_TRUE(s.page->TimersRunning());
    }
    g_pCommMngr = nullptr;
    g_strInstrumentModel.clear();
  }
  CNorvCommMngr::WaitForAbandonedWorkers(std::chrono::seconds(40));
  line.Stop();
}

// Under a German user's locale the facade writes "12,0": an external supply of 12 V is read as
// such, and the zero that stands for no supply is in the same digits as the other rows. The
// clock's details (a double click on the clock row), the offset and the round trips in seconds,
// carry the same decimal comma.
TEST(StatusPage, UnderAGermanLocaleThePowerRowsAndTheClockDetailsKeepTheUsersDecimalSymbol) {
  platform::uitest::TestApp();  // first: the toolkit sets the environment's locale when it starts
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  {
    Connected c(Link::kNetwork);
    c.in.model.SetClockOffset(0);
    c.in.model.SetPowerVoltages(3.9f, 5.0f, 12.0f);
    Shown s;
    s.Show();
    EXPECT_EQ(s.page->RowText(P::kBattery), "3,9 V");
    EXPECT_EQ(s.page->RowText(P::kExternalPower), "12,0 V");
    c.in.model.SetPowerVoltages(3.9f, 5.0f, 2.9f);
    s.page->OnRefresh();
    EXPECT_EQ(s.page->RowText(P::kExternalPower), "0,0 V");

    c.in.model.SetClockOffset(5000);
    s.page->OnListDoubleClick(s.page->StatusList()->topLevelItem(s.page->RowItems().indexOf(P::kInstrumentTime)));
    s.page->OnTimer(P::kClockTimer);
    const QString details = s.page->RowText(P::kInstrumentTime);
    const QRegularExpression form(R"(^Delta (-?\d+),(\d{3}) \(Get RTT: \d+,\d{3}\) \(Set RTT: \d+,\d{3}\)$)");
    const QRegularExpressionMatch m = form.match(details);
    EXPECT_TRUE(m.hasMatch()) << details.toStdString();
    EXPECT_NEAR((m.captured(1) + "." + m.captured(2)).toDouble(), 5.0, 0.1) << details.toStdString();
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
