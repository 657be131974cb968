// What a user copies out of the measurement log (Ctrl+A, Ctrl+C; one cell; one row) is what the
// log shows: type, cause and the instrument's date and time, a tab between cells and CR LF
// between rows, no line end after the last, the heading row and the image column left out, and
// a German month's "ä" whole. Under TZ=Europe/Berlin in the C and the German locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <ctime>

#include "fixtures.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/ui_test_support.h"
#include "records/record/norv_record.h"
#include "shell/measlog/meas_log_dlg.h"

namespace {

TEST(GridValuesMeasLogCopy, CopiedAsShownInEitherLocale) {
  platform::uitest::TestApp();
  platform::uitest::TempXdg xdg;
  platform::uitest::ScopedTimeZone zone("Europe/Berlin");
  platform::ScriptedDialogServices dialogs;
  platform::DialogServicesInstall install(&dialogs);

  CNorvRecord record;
  record.headerTexts[CNorvRecord::kTextModel] = u"Q47 NORV";
  record.headerTexts[CNorvRecord::kTextFirmware] = u"2.2";
  record.freeTexts[0] = u"Stra\u00dfe \u00b0C";  // marker name 1
  CMeasLog& log = record.measLog;
  // Over the night Berlin puts its clocks forward: the instrument's own readings are shown.
  log.AddEntry(kLogRun, 256, fixtures::ClockReading(2026, 3, 29, 1, 59, 40), 0, 0);
  log.AddEntry(kLogMarker, 256, fixtures::ClockReading(2026, 3, 29, 2, 30, 5), 0, 0);
  log.AddEntry(kLogPause, 1024, fixtures::ClockReading(2026, 3, 29, 3, 0, 0), 0, 0);
  log.AddEntry(kLogStop, 2048, fixtures::ClockReading(2026, 5, 1, 23, 59, 59), 0, 0);

  struct Case {
    const char* locale;
    const char* march;
    const char* may;
  };
  for (const Case& c : {Case{"C", "Mar", "May"}, Case{"de_DE.UTF-8", "M\u00e4r", "Mai"}}) {
    SCOPED_TRACE(c.locale);
    platform::uitest::ScopedLocale locale(c.locale);
    ASSERT_TRUE(locale.ok());
    const QString march = QString::fromUtf8(c.march), may = QString::fromUtf8(c.may);
    const QStringList rows = {
        "Run\tKey\t2026-" + march + "-29 01:59:40",
        "Marker\tStra\u00dfe \u00b0C\t2026-" + march + "-29 02:30:05",
        "Pause\tTimer\t2026-" + march + "-29 03:00:00",
        "Stop\tPower\t2026-" + may + "-01 23:59:59",
    };

    shell::CNorvMeasLogDlg dlg(&record);
    CGridCtrl* grid = dlg.Grid();
    ASSERT_NE(grid, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    grid->setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The whole log.
    clipboard->clear();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdString(), rows.join("\r\n").toStdString());
    // The same as the cells show.
    for (int r = 1; r <= 4; ++r)
      EXPECT_EQ(QStringList({grid->GetItemText(r, 1), grid->GetItemText(r, 2), grid->GetItemText(r, 3)}).join('\t'),
                rows[r - 1]);

    // One cell, then one row by Ctrl+Insert.
    grid->SetSelectedRange(2, 3, 2, 3);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), rows[1].section('\t', 2));
    grid->SetSelectedRange(2, 1, 2, 3);
    QTest::keyClick(grid, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), rows[1]);
    dlg.close();
  }
}

}  // namespace
