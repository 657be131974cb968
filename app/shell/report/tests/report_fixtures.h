// Records for the report tests, built with the records library, and a surface that captures
// what a section or a table draws.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <QImage>
#include <QPainter>
#include <QProcess>

#include "platform/ui/fonts.h"
#include "platform/ui/report_canvas.h"
#include "platform/ui/ui_test_support.h"
#include "records/histories/channel_table.h"
#include "records/record/norv_record.h"
#include "shell/report/report_line_counts.h"
#include "shell/report/report_sections.h"

namespace reportfixtures {

constexpr int64_t kStart = 1700000000;  // 14 Nov 2023 22:13:20 UTC

inline void PutF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
inline void PutI(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// A Q47 sound-level record of an hour, A-weighted, slow, peak C, day-first dates.
inline std::unique_ptr<CNorvRecord> BaseRecord(const char16_t* model = u"Q47 NORV", const char16_t* firmware = u"1.6",
                                               int32_t flags = 0) {
  auto r = std::make_unique<CNorvRecord>();
  r->recordNumber = 1;
  r->headerTexts[CNorvRecord::kTextModel] = model;
  r->headerTexts[CNorvRecord::kTextFirmware] = firmware;
  r->headerTexts[CNorvRecord::kTextSerial] = u"1234";
  r->headerTexts[CNorvRecord::kTextIdentifier] = u"SITE01";
  r->SettingsWord(1) = flags;
  r->SettingsWord(3) = 1;
  r->SettingsWord(4) = 2;
  r->SettingsWord(5) = 2;
  r->SettingsWord(8) = 3;
  r->SettingsWord(9) = 0;
  r->headerWords[CNorvRecord::kHeaderWordDateOrder] = 1;
  r->times[0] = kStart;
  r->times[1] = kStart + 3600;
  r->SetResultF(17, 3600);
  r->SetResultF(19, 45.3f);
  return r;
}

// Selects the time-history channel with that table id.
inline void SelectChannel(CTimeHistoryManager& th, unsigned id) {
  const TimeHistoryChannel& ch = TimeHistoryChannelTable[id];
  (ch.maskWord == 1 ? th.mask1 : ch.maskWord == 2 ? th.mask2 : th.mask3) |= ch.bit;
  th.CountSelectedMeasures();
}

// A surface wide enough for every grid, capturing the drawn rows.
struct Surface {
  QImage image;
  QPainter painter;
  platform::ReportCanvas canvas{painter};
  explicit Surface(int width = 1200, int height = 400)
      : image(width, height, QImage::Format_RGB32), painter(&image) {
    painter.fillRect(image.rect(), Qt::white);
    canvas.SetFont(platform::ReportFont(9));
  }
};

// A section drawn at line 0: its rows, the lines it advanced and the lines its count gives.
struct Drawn {
  QStringList rows;
  int advanced = 0;
  int count = 0;
};

// Draws section `index` of the record's report at line 0 of a wide surface (`keep`, or one of
// its own); every text drawn lies inside the lines the section took.
inline Drawn DrawSection(const CNorvRecord& r, shell::ReportState& state, int index, Surface* keep = nullptr) {
  Surface own(1200, 1200);
  Surface& s = keep ? *keep : own;
  shell::ReportRows rows(s.canvas, shell::ReportColumns::ForScreen(1200), {});
  shell::ReportContext c{rows, r, state};
  state.RefreshNames(r);
  const auto& entry = shell::ReportSectionsOf(r.recordType)[size_t(index)];
  Drawn d;
  d.count = entry.count ? entry.count(c) : 0;
  int line = 0;
  if (entry.draw) entry.draw(c, line);
  d.advanced = line;
  d.rows = s.canvas.Lines();
  for (const auto& t : s.canvas.Texts()) EXPECT_LT(t.y / rows.LineHeight(), line) << t.text.toStdString();
  return d;
}

// The text of a PDF (pages first to last, or all) as pdftotext lays it out.
inline QString PdfText(const QString& pdf, int first = 0, int last = 0) {
  QProcess p;
  QStringList args = {"-layout"};
  if (first) args << "-f" << QString::number(first) << "-l" << QString::number(last ? last : first);
  p.start("pdftotext", args << pdf << "-");
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Report tests run in UTC with folders of their own.
class ReportFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::uitest::TestApp();
    ::setenv("TZ", "UTC", 1);
    tzset();
  }
  platform::uitest::TempXdg xdg;
};

}  // namespace reportfixtures
