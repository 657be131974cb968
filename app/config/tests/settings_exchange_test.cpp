// A measurement setup sent to the simulated instrument field by field and read back, through
// the real server on the serial and network links; the questions before an upload; refused
// fields; cancel; the two read paths.
#include "config/config_settings.h"
#include "exchange_test_support.h"

namespace {

using namespace configtest;

// Carries a measurement setup to the simulated instrument and back, and checks what reached the
// instrument, what the user was asked or told, and what became of the record. Edit() fills a
// record with recognisable values, the send puts it on the link row by row, and ExpectSentFields()
// compares a record read back afterwards. Other tests disturb that path with refused tags, run
// states, a cancel or an older instrument. Start has to come first, and model states and dialog
// answers must be set before the call they should influence.
constexpr uint32_t kAllOptions = 0x40 | 0x8 | 0x400 | 0x100 | 0x80000 | 0x100000;

// A setup whose sent fields all differ from the defaults.
void Edit(CConfigSettings& s) {
  // A send that succeeds clears this and one with refused fields leaves it at 1, so the tests can
  // tell the two apart by it.
  s.Modified = 1;
  s.OptionMask = kAllOptions;
  s.DefaultName = u"Hall_A";
  s.OverallTitle = u"Night survey";
  for (int k = 0; k < 6; ++k) s.LNPercentage[k] = 1.5f + k;
  s.RMSWeighting = 2, s.PeakWeighting = 4, s.Detector = 1, s.Integration = 1;
  s.DoseSet[1] = {u"Site_B", 1, 5, 82.f, 87.f, 6.f};
  for (int k = 0; k < 5; ++k) s.ExceedenceTriggerLevel[k] = 71.f + k;
  s.OBARange = 2, s.OBABandWidth = 1, s.OBAFreqWeighting = 1, s.OBASpectraMax = 1;
  s.MarkerText[3] = u"Dog", s.MarkerEnable[3] = 1;
  s.ExceedContPeriod = 4, s.ExceedMinDur = 1.5f, s.DynamicTrigOffset = 12.f, s.DynamicResponse = 4;
  s.TriggerMethod = 2, s.PreTrigPeriod = 3, s.ExceedHistEnable = 1, s.ExceedTHPeriod = 6;
  s.TimeHistoryPeriod = 5, s.TimeHistoryEnable = 1, s.THACZFlags = 0xC01, s.THMiscFlags = 6, s.THFlags3 = 7;
  s.AudioSnpShtEnable = 1, s.AudioSnpShtPeriod = 9, s.SnapShotPeriod = 2, s.SoundRange = 1;
  s.DayTime = 630, s.EveningTime = 1845, s.NightTime = 2215, s.EveningPenalty = 5.f, s.NightPenalty = 10.f;
  s.ExceedThMaxCount = 500, s.ExceedThPreRecordCnt = 7, s.ExceedThPostRecordCount = 8;
  s.SpectralLnMode = 3;  // sent as 1
  s.AudioSampleRate = 4, s.MarkerPrePeriod = 6, s.MarkerAudioTime = 11, s.Gain20dB = 1;
  s.SaveSnpShtEnable = 1, s.MeasHistEnable = 1;
  s.MeasurementControl = 5;
  // The base is a whole multiple of 86400 and so falls on midnight in UTC; three and a half days
  // later is 1231070400.
  s.StartDate = 1230768000 + 3 * 86400 + 43200;  // noon: sent cut to the day
  s.EndDate = 1230768000 + 40 * 86400;
  s.StartTime1 = 3600, s.EndTime1 = 7200, s.NumTimers = 2;
  s.StartTime2 = 10800, s.EndTime2 = 14400, s.StartTime3 = 18000, s.EndTime3 = 21600;
  s.WeatherOption = 1, s.WindScale = 2.5f, s.WindUnits = u"m/s", s.WindDirection = 1, s.WindPause = 3;
  s.ADC1Units = u"V", s.ADC2Description = u"Rain";
  s.InstrumentMode = 0, s.RAExitTime = 7, s.RT60TriggerLevel = 77.f, s.RT60RunCount = 3;
  s.FFTWindow = 1, s.FFTNumLines = 3, s.FFTTonality = 1, s.RegressionRange = 2;
  s.HeaterState = 1, s.HeaterEnaTime = 30, s.HeaterDisTime = 40;
}

// Takes the sent record first and the one read back second; the order matters because two fields
// are meant to differ. The EXPECT checks go on after a mismatch, so one run shows them together. A
// field added to Edit() is not covered until it has a line here.
void ExpectSentFields(const CConfigSettings& a, const CConfigSettings& b) {
  EXPECT_EQ(b.DefaultName, a.DefaultName);
  EXPECT_EQ(b.OverallTitle, a.OverallTitle);
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(b.LNPercentage[k], a.LNPercentage[k]);
  EXPECT_EQ(b.RMSWeighting, a.RMSWeighting);
  EXPECT_EQ(b.PeakWeighting, a.PeakWeighting);
  EXPECT_EQ(b.Detector, a.Detector);
  EXPECT_EQ(b.Integration, a.Integration);
  EXPECT_EQ(b.DoseSet[1].DoseName, a.DoseSet[1].DoseName);
  EXPECT_EQ(b.DoseSet[1].DoseThreshEnable, a.DoseSet[1].DoseThreshEnable);
  EXPECT_EQ(b.DoseSet[1].DoseExchangeRate, a.DoseSet[1].DoseExchangeRate);
  EXPECT_FLOAT_EQ(b.DoseSet[1].DoseThreshold, a.DoseSet[1].DoseThreshold);
  EXPECT_FLOAT_EQ(b.DoseSet[1].DoseCriterionLevel, a.DoseSet[1].DoseCriterionLevel);
  EXPECT_FLOAT_EQ(b.DoseSet[1].DoseCriterionDuration, a.DoseSet[1].DoseCriterionDuration);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(b.ExceedenceTriggerLevel[k], a.ExceedenceTriggerLevel[k]);
  EXPECT_EQ(b.OBARange, a.OBARange);
  EXPECT_EQ(b.OBABandWidth, a.OBABandWidth);
  EXPECT_EQ(b.OBAFreqWeighting, a.OBAFreqWeighting);
  EXPECT_EQ(b.MarkerText[3], a.MarkerText[3]);
  EXPECT_EQ(b.MarkerEnable[3], a.MarkerEnable[3]);
  EXPECT_EQ(b.ExceedContPeriod, a.ExceedContPeriod);
  EXPECT_FLOAT_EQ(b.ExceedMinDur, a.ExceedMinDur);
  EXPECT_EQ(b.DynamicResponse, a.DynamicResponse);
  EXPECT_EQ(b.TriggerMethod, a.TriggerMethod);
  EXPECT_EQ(b.ExceedTHPeriod, a.ExceedTHPeriod);
  EXPECT_EQ(b.THACZFlags, a.THACZFlags);
  EXPECT_EQ(b.THFlags3, a.THFlags3);
  EXPECT_EQ(b.AudioSnpShtPeriod, a.AudioSnpShtPeriod);
  EXPECT_EQ(b.DayTime, a.DayTime);
  EXPECT_EQ(b.EveningTime, a.EveningTime);
  EXPECT_EQ(b.NightTime, a.NightTime);
  EXPECT_FLOAT_EQ(b.NightPenalty, a.NightPenalty);
  EXPECT_EQ(b.ExceedThPostRecordCount, a.ExceedThPostRecordCount);
  // Edit() sets 3 and the send turns it into 1, so a comparison with the sent record would fail.
  EXPECT_EQ(b.SpectralLnMode, 1);
  EXPECT_EQ(b.AudioSampleRate, a.AudioSampleRate);
  EXPECT_EQ(b.MarkerAudioTime, a.MarkerAudioTime);
  EXPECT_EQ(b.Gain20dB, a.Gain20dB);
  EXPECT_EQ(b.MeasurementControl, a.MeasurementControl);
  // Integer division drops the time of day: 1231070400 / 86400 is 14248, and times 86400 that is
  // 1231027200. EndDate is already on a day boundary and returns unchanged.
  EXPECT_EQ(b.StartDate, a.StartDate / 86400 * 86400);
  EXPECT_EQ(b.EndDate, a.EndDate);
  EXPECT_EQ(b.NumTimers, a.NumTimers);
  // The third timer's end time must come back although NumTimers is 2, so the times sent are not
  // cut to that number.
  EXPECT_EQ(b.EndTime3, a.EndTime3);
  EXPECT_EQ(b.WeatherOption, a.WeatherOption);
  EXPECT_FLOAT_EQ(b.WindScale, a.WindScale);
  EXPECT_EQ(b.WindUnits, a.WindUnits);
  EXPECT_EQ(b.ADC2Description, a.ADC2Description);
  EXPECT_EQ(b.RAExitTime, a.RAExitTime);
  EXPECT_FLOAT_EQ(b.RT60TriggerLevel, a.RT60TriggerLevel);
  EXPECT_EQ(b.FFTNumLines, a.FFTNumLines);
  EXPECT_EQ(b.RegressionRange, a.RegressionRange);
  EXPECT_EQ(b.HeaterDisTime, a.HeaterDisTime);
}

class SettingsExchange : public ExchangeTest {};

class SettingsRoundTrip : public SettingsExchange, public ::testing::WithParamInterface<Link> {};

TEST_P(SettingsRoundTrip, SentFieldByFieldAndReadBackByBlock) {
  // The expected start date assumes that days begin at multiples of 86400, which is so in UTC. An
  // ASSERT that fails in here leaves the lambda, not the test body itself.
  InZone("UTC", [&] {
    Start(GetParam(), u"Q47", 2.2f);
    CConfigSettings sent;
    Edit(sent);
    ASSERT_EQ(sent.SendToInstrument(nullptr), 1) << Messages().join("|").toStdString();
    EXPECT_EQ(sent.LastOutcome(), ExchangeOutcome::kDone);
    EXPECT_EQ(sent.Modified, 0);
    EXPECT_EQ(Messages(), QStringList{"Measurement settings loaded into Q47."});
    EXPECT_EQ(wait.texts.front(), u"Uploading Settings.\n\nPlease wait...");

    // The latch makes it current; the raw 167 follows as a request of its own.
    const Received got = GotWith({167, 0, 0});
    const int latch = got.FindOperation(37140, 2);
    const int raw = got.Find({167, 0, 0});
    // An absent operation has index -1, so the latch must be confirmed before its place is
    // compared with that of the raw 167.
    ASSERT_GE(latch, 0);
    EXPECT_GT(raw, latch);

    CConfigSettings back;
    back.CommMngr = in->facade.get();
    ASSERT_EQ(back.ReadFromInstrument(nullptr), 1);
    ExpectSentFields(sent, back);
  });
}

INSTANTIATE_TEST_SUITE_P(Links, SettingsRoundTrip, ::testing::Values(Link::kSerial, Link::kNetwork),
                         [](const auto& info) { return std::string(commtest::Name(info.param)); });

TEST_F(SettingsExchange, OldVyxGetsGroupsAToCAndTheControlInTableOrder) {
  Start(Link::kNetwork, u"Vyx", 1.10f);
  CConfigSettings s;
  s.Modified = 1;
  s.MeasurementControl = 0;
  ASSERT_EQ(s.SendToInstrument(nullptr), 1);
  std::vector<std::pair<std::string, int>> tags;
  for (const auto& r : Got().requests)
    if (Received::IsWrite(r)) {
      // A write has its tag in bytes 7 to 10, unlike a read, where it starts at byte 3. 0x464E3031
      // becomes "FN01", and r[1] is kept beside it to tell repeated tags apart, such as FW01 with
      // 1, 2 and 3.
      const uint32_t t = U32At(r, 7);
      tags.push_back({std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)}, r[1]});
    }
  // The order is part of the check: the six DS tags run through for 8 before they start again for
  // 9, in the sequence 06, 07, 03, 02, 04, 05. A row that this firmware should not get would make
  // the list longer and fail the test.
  const std::vector<std::pair<std::string, int>> expected = {
      {"FN01", 0}, {"OT01", 0}, {"LN02", 4}, {"FW01", 1}, {"FW01", 2}, {"FW01", 3}, {"PW10", 1},
      {"PW10", 2}, {"PW10", 3}, {"DW01", 1}, {"DW01", 2}, {"DW01", 3}, {"DW02", 3}, {"DS06", 8},
      {"DS07", 8}, {"DS03", 8}, {"DS02", 8}, {"DS04", 8}, {"DS05", 8}, {"DS06", 9}, {"DS07", 9},
      {"DS03", 9}, {"DS02", 9}, {"DS04", 9}, {"DS05", 9}, {"EV02", 10}, {"EV02", 11}, {"EV02", 12},
      {"OB05", 6}, {"OB02", 6}, {"RM01", 0}};
  EXPECT_EQ(tags, expected);
  EXPECT_GE(Got().FindOperation(37140, 2), 0);
  EXPECT_EQ(Got().Find({167, 0, 0}), -1) << "no 37143 below firmware 1.3";
}

TEST_F(SettingsExchange, RefusedFieldsAreListedAndTheRecordStaysModified) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  in->model.RefuseControl(sim::Tag("OB05"));
  in->model.RefuseControl(sim::Tag("GN00"));
  CConfigSettings s;
  Edit(s);
  EXPECT_EQ(s.SendToInstrument(nullptr), 0);
  EXPECT_EQ(s.LastOutcome(), ExchangeOutcome::kFailed);
  EXPECT_EQ(s.Modified, 1);
  ASSERT_EQ(Messages().size(), 1);
  // The names are listed one per line in a form of their own, which can differ from the member:
  // Gain20dB appears as 20dBGain.
  EXPECT_EQ(Messages()[0].toStdString(),
            "One or more measurement settings failed to load into Q47.\n Please make sure you are using the latest "
            "firmware and try again.\nThe following setting(s) failed to upload:\nOBARange\n20dBGain\n");
  // RM01 serves as the witness because it comes after the refused OB05 in table order, as the old
  // Vyx test shows.
  EXPECT_TRUE(Got().Wrote("RM01")) << "the upload goes on after a refusal";
}

// The instrument's run state before an upload: the question, the answer, and what follows.
struct RunCase {
  const char* name;
  sim::InstrumentModel::RunState state;
  const char* question;  // the start of the question asked
  int answer;
  bool refuseStop;
  // Result and outcome are separate: a declined question gives 1 with kCancelled, a stop that
  // fails gives 0 with kFailed.
  BOOL result;
  ExchangeOutcome outcome;
  bool sent;
};

class SettingsRunState : public SettingsExchange, public ::testing::WithParamInterface<RunCase> {};

TEST_P(SettingsRunState, AskedStoppedAndReset) {
  const RunCase& c = GetParam();
  Start(Link::kNetwork, u"Q47", 2.2f);
  in->model.SetRunState(c.state);
  in->model.RefuseStop(c.refuseStop);
  Dialogs().AnswerText(c.question, c.answer);
  Dialogs().AnswerText("There is unsaved data in the Q47", platform::IDOK);
  CConfigSettings s;
  Edit(s);
  EXPECT_EQ(s.SendToInstrument(nullptr), c.result);
  EXPECT_EQ(s.LastOutcome(), c.outcome);
  // The index below needs at least one message, and the question has to be the first, ahead of any
  // note about a failed stop.
  ASSERT_FALSE(Messages().isEmpty());
  EXPECT_TRUE(Messages()[0].startsWith(c.question)) << Messages()[0].toStdString();
  EXPECT_EQ(Got().Wrote("FN01"), c.sent);
  if (c.sent) {
    EXPECT_EQ(in->model.Block(1).size(), sim::InstrumentModel::kSettingsSize);
    EXPECT_TRUE(Messages().contains("There is unsaved data in the Q47 which will be lost.\nEither click Cancel and "
                                    "store the data or click OK to continue."));
    EXPECT_GE(Got().FindOperation(1), 0) << "the data was reset";
  }
  if (c.refuseStop) {
    EXPECT_TRUE(Messages().contains("Could not stop instrument"));
  }
}

using RS = sim::InstrumentModel::RunState;
// Three cases go through, one is declined and one cannot stop the instrument; the setup is
// expected to be sent in the first three. The paused text is given in full, its closing quotation
// mark included, because startsWith compares it character by character.
INSTANTIATE_TEST_SUITE_P(
    States, SettingsRunState,
    ::testing::Values(RunCase{"Running", RS::kRunning, "Q47 is running.", platform::IDYES, false, 1, ExchangeOutcome::kDone, true},
                      RunCase{"RunPending", RS::kRunPending, "Q47 is in Run Pending mode.", platform::IDYES, false, 1,
                              ExchangeOutcome::kDone, true},
                      RunCase{"Paused", RS::kPaused,
                              "Q47 is paused, To continue, the instrument\n will be stopped and the current data may be "
                              "reset.\nWould you like to continue?\"",
                              platform::IDYES, false, 1, ExchangeOutcome::kDone, true},
                      RunCase{"DeclinedSendsNothing", RS::kRunning, "Q47 is running.", platform::IDNO, false, 1,
                              ExchangeOutcome::kCancelled, false},
                      RunCase{"StopFails", RS::kRunning, "Q47 is running.", platform::IDYES, true, 0,
                              ExchangeOutcome::kFailed, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsExchange, SettingsEditedOnTheKeypadAskWithNoAsDefault) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  in->model.SetSettingsEdited(true);
  CConfigSettings s;
  Edit(s);
  // No answer is scripted, so the question counts as declined: FN01 is not written, yet the return
  // value is 1.
  EXPECT_EQ(s.SendToInstrument(nullptr), 1);
  EXPECT_EQ(s.LastOutcome(), ExchangeOutcome::kCancelled);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text.toStdString(),
            "Q47 settings are being edited.\nAny setup or system changes could be lost.\n\nWould you like to continue?");
  // 0x100 is MB_DEFBUTTON2 among the Windows message box flags; it makes the second button of a
  // Yes/No box the default.
  EXPECT_TRUE(Dialogs().Asked()[0].type & 0x100) << "No is the default button";
  EXPECT_FALSE(Got().Wrote("FN01"));
}

TEST_F(SettingsExchange, CancelFailsTheRemainingFieldsAtOnceAndLatchesNothing) {
  Start(Link::kNetwork, u"Q47", 2.2f);
  // Cancels at the first poll of the wait window. The first row, DefaultName, may be through by
  // then, so the checks begin with the second, OverallTitle.
  wait.cancelAtPoll = 1;
  CConfigSettings s;
  Edit(s);
  EXPECT_EQ(s.SendToInstrument(nullptr), 0);
  ASSERT_EQ(Messages().size(), 1);
  const QString msg = Messages()[0];
  // The newlines on both sides make this match a whole line of the list and not part of a longer
  // name.
  EXPECT_TRUE(msg.contains("\nOverallTitle\n")) << msg.toStdString();
  EXPECT_TRUE(msg.endsWith("VaisalaHeaterDisTime\n"));
  EXPECT_FALSE(Got().Wrote("OT01"));
  EXPECT_EQ(Got().FindOperation(37140), -1);
}

TEST_F(SettingsExchange, ReadPathByModelAndFirmware) {
  struct Case {
    const char16_t* model;
    float firmware;
    bool byBlock;
  };
  for (const Case c : {Case{u"Q47", 1.3f, true}, Case{u"Vyx", 1.5f, false}}) {
    SCOPED_TRACE(platform::ToUtf8(c.model));
    Start(Link::kNetwork, c.model, c.firmware);
    MirrorOff();
    // An instrument holding a sound setup (its dose durations, for one, are in range).
    CConfigSettings held;
    // The simulated instrument gets a block packed from the default values. The requests of that
    // upload are cleared afterwards, so that those of the read alone are looked at.
    held.FieldsToBlock();
    ASSERT_TRUE(in->facade->SetSettingsBlock(held.SettingsBlock.data()));
    in->model.ClearRequests();
    CConfigSettings s;
    s.Modified = 1;
    EXPECT_EQ(s.ReadFromInstrument(nullptr), 1);
    // One path excludes the other: CO01 fetches the block, while FN01 stands for the reads field
    // by field.
    EXPECT_EQ(Got().Read("CO01"), c.byBlock);
    EXPECT_EQ(Got().Read("FN01"), !c.byBlock);
    // A completed read replaces the edits in the record, so it no longer counts as modified.
    EXPECT_EQ(s.Modified, 0);
    // Ends this instrument before the next pass starts another one in the same `in`.
    in.reset();
  }
}

TEST_F(SettingsExchange, ACancelledReadIsReportedAndChangesNothing) {
  // This model and firmware are read field by field, so values arrive one at a time and a cancel
  // could leave a half-filled record. Comparing the stored form before and after shows that none
  // of them was taken over.
  Start(Link::kNetwork, u"Vyx", 1.5f);
  wait.cancelAtPoll = 1;
  CConfigSettings s;
  s.DefaultName = u"Mine";
  s.Source = u"Configuration File";
  s.Modified = 1;
  const Bytes before = Stored(s);
  // Unlike a declined upload, which returns 1 with kCancelled, a cancelled read counts as a
  // failure.
  EXPECT_EQ(s.ReadFromInstrument(nullptr), 0);
  EXPECT_EQ(s.LastOutcome(), ExchangeOutcome::kFailed);
  EXPECT_EQ(Stored(s), before);
  EXPECT_EQ(s.Source, u"Configuration File");
  EXPECT_EQ(Messages(), QStringList{"The settings could not be read from the instrument."});
}

}  // namespace
