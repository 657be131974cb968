// What a user entered survives a save and a fresh start, and looking changes nothing: the
// General Information texts (non-ASCII, empty, longer than the short length form of a stored
// text) and the FFT tonality settings typed with the decimal comma come back
// in a freshly started program as they were typed; every edit marks the document modified and
// a save clears the mark. Every view of every record (the report's buttons, the measurement
// log, print and preview, the exports, the FFT graph with its cursor, zoom and tonality mode)
// leaves the document unmodified and a Save As writes the very bytes that were opened.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>

#include "controls/od_combo.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "records/record/norv_record.h"
#include "records/record/record_list.h"
#include "shell/document/child_frame.h"
#include "shell/document/corvane_doc.h"
#include "shell/fftgraph/fft_chart.h"
#include "shell/fftgraph/fft_dialog_bars.h"
#include "shell/fftgraph/fft_graph_frame.h"
#include "shell/fftgraph/fft_graph_view.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two archives part: "same", or the first differing offset and both sizes.
std::string Compare(const QByteArray& a, const QByteArray& b) {
  if (a == b) return "same";
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "differ at " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + ", " + std::to_string(b.size()) + ")";
}

class EditsSurvive : public ExportFixture {
 protected:
  shell::CChildFrame* RecordWindow() const {
    for (QMdiSubWindow* w : Windows())
      if (auto* child = dynamic_cast<shell::CChildFrame*>(w)) return child;
    return nullptr;
  }
  bool Modified() const { return !Documents().empty() && Documents().front()->IsModified(); }
  void ActivateRecordWindow() {
    Frame()->WorkArea()->setActiveSubWindow(RecordWindow());
    Settle();
  }
  // File > Save As into `path`.
  void SaveAs(const QString& path) {
    ActivateRecordWindow();
    files.NextFile(path);
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save As..."}));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(path); }));
    Settle(100);
  }
  // The FFT graph's tonality mode switched on, its options dialog answered by `fill`.
  shell::CFFTGraphFrame* TonalityGraph(const std::function<void(QWidget*)>& fill) {
    OpenFftGraph(RecordWindow());
    auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
    if (!graph) return nullptr;
    answer.When("FFT Tonality", [fill](QWidget* options) {
      fill(options);
      ClickButton(options, "OK");
    });
    QAction* tonality = graph->Commands().Action(shell::CFFTGraphView::ID_TONALITY);
    EXPECT_TRUE(Click(qobject_cast<QAbstractButton*>(graph->ToolBar()->widgetForAction(tonality))));
    Settle();
    EXPECT_TRUE(graph->View()->TonalityMode());
    return graph;
  }
};

// The sample archive with the FFT record's tonality settings as a user left them in an earlier
// session, written without the program.
QString WithTonality(const QString& sample, float seek, float range) {
  CRecordList list;
  OpenRecordArchiveFile(sample.toStdString(), list);
  for (int i = 0; i < list.GetCount(); ++i)
    if (CNorvRecord* r = list.GetRecordAt(i); r && r->recordType == CNorvRecord::kFft) {
      r->fft.SetToneSeekDelta(seek);
      r->fft.SetRegressionRange(range);
    }
  SaveRecordArchiveFile(sample.toStdString(), list, list.familyWord);
  return sample;
}

TEST_F(EditsSurvive, EveryViewOfEveryRecordOnlyReads) {
  // Tonality settings other than the defaults, so that a view storing its own shows.
  const QString archive = WithTonality(WriteSampleArchive("site.norvdl"), 2.5f, 1.25f);
  const QByteArray opened = Bytes(archive);
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  answer.When("Print Preview", [](QWidget* preview) { qobject_cast<QDialog*>(preview)->reject(); }, 0);
  answer.Always("Localized dates may not convert correctly", "Yes");
  shell::CChildFrame* window = RecordWindow();
  for (int i = 0; i < window->Combo()->count(); ++i) {
    ActivateRecordWindow();
    ASSERT_TRUE(ChooseItem(window->Combo(), window->Combo()->itemText(i)));
    Settle();
    const QString record = window->Combo()->itemText(i);
    // Each of the report's buttons on and off again, the graph's aside.
    for (QAction* a : window->RecordToolBar()->actions()) {
      if (a->isSeparator() || a == window->Commands().Action(shell::CCorvaneView::ID_FFT_GRAPH) || !a->isEnabled()) continue;
      for (int twice = 0; twice < 2; ++twice) {
        ASSERT_TRUE(Click(qobject_cast<QAbstractButton*>(window->RecordToolBar()->widgetForAction(a))));
        Settle();
        ReportText(window, false);
        EXPECT_FALSE(Modified()) << record.toStdString() << ": " << Plain(a->text()).toStdString();
      }
    }
    answer.Answer("Measurement Log", "OK");
    ASSERT_TRUE(ChooseMenu(Frame(), {"View", "Meas. Log ..."}));
    answer.Answer("General Record Information", "Cancel");
    ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
    files.NextPrint(xdg.Path(QString("r%1.pdf").arg(i)));
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
    ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print Preview"}));
    ExportText(QString("r%1.csv").arg(i), {"Comma Delimited File (csv)", {}, {}});
    ExportText(QString("r%1.txt").arg(i), {"Text", "(tab)", {}});
    ExportText(QString("r%1.xlsx").arg(i), {"Excel Workbook", {}, {}});
    EXPECT_FALSE(Modified()) << record.toStdString();
  }
  const QString reports = xdg.Path("documents/reports.norvdl");
  SaveAs(reports);
  EXPECT_EQ(Compare(Bytes(reports), opened), "same") << "the report, print and export views changed the archive";

  // The FFT graph: cursor, zoom, floating cursor, the data-set switches, its properties, then
  // tonality mode with the options as they were offered, its tone list printed.
  OpenFftGraph(RecordWindow());
  auto* graph = dynamic_cast<shell::CFFTGraphFrame*>(Frame()->WorkArea()->activeSubWindow());
  ASSERT_NE(graph, nullptr);
  shell::CFftChart* chart = graph->View()->Graph();
  QTest::mouseMove(chart, chart->PointOfLine(chart->LineCount() / 3));
  QTest::mousePress(chart, Qt::LeftButton, {}, chart->PointOfLine(chart->LineCount() / 5));
  QTest::mouseMove(chart, chart->PointOfLine(chart->LineCount() / 2));
  QTest::mouseRelease(chart, Qt::LeftButton, {}, chart->PointOfLine(chart->LineCount() / 2));
  Settle();
  for (int id : {shell::CFFTGraphView::ID_UNDO_ZOOM, shell::CFFTGraphView::ID_FLOATING_CURSOR,
                 shell::CFFTGraphView::ID_SHOW_LAVG, shell::CFFTGraphView::ID_SHOW_LMAX,
                 shell::CFFTGraphView::ID_FLOATING_CURSOR}) {
    graph->Commands().Action(id)->trigger();
    QTest::keyClick(chart, Qt::Key_Right);
    Settle();
  }
  answer.Answer("Graph Properties", "OK");
  graph->Commands().Action(shell::CFFTGraphView::ID_GRAPH_PROPERTIES)->trigger();
  EXPECT_FALSE(Modified()) << "the FFT graph";
  ASSERT_NE(TonalityGraph([](QWidget*) {}), nullptr);
  QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfLine(chart->LineCount() / 4));
  files.NextPrint(xdg.Path("graph.pdf"));
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print Preview"}));
  EXPECT_FALSE(Modified()) << "the FFT graph in tonality mode";

  const QString copy = xdg.Path("documents/copy.norvdl");
  SaveAs(copy);
  EXPECT_EQ(Compare(Bytes(copy), opened), "same") << "the FFT graph changed the archive";
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
}

TEST_F(EditsSurvive, WhatTheUserTypedComesBackAfterAFreshStart) {
  ScopedEnv lc("LC_ALL", "de_DE.UTF-8");
  const QString archive = WriteSampleArchive("site.norvdl");
  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  ASSERT_FALSE(Modified());

  // The dialog sets no length: past the one-byte length of a stored text (254 characters).
  const QString user = QString::fromUtf8("J\u00fcrgen Gr\u00f6\u00dfe \u2013 \u6771\u4eac \U0001F50A");
  const QString job = QString(255, QChar(u'\u00e9'));
  const QString note = QString::fromUtf8("Zeile 1\nZeile \u00bd\n") + QString(300, QChar('n'));
  answer.When("General Record Information", [&](QWidget* dialog) {
    // Beyond what a keyboard types here: as pasted.
    qobject_cast<QLineEdit*>(FieldLabelled(dialog, "User"))->setText(user);
    TypeInto(FieldLabelled(dialog, "Location"), QString());
    qobject_cast<QLineEdit*>(FieldLabelled(dialog, "Job Description"))->setText(job);
    Find<QPlainTextEdit>(dialog, "note")->setPlainText(note);
    ClickButton(dialog, "OK");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  EXPECT_TRUE(Modified()) << "General Info";

  // The tonality settings typed with the user's decimal comma.
  shell::CFFTGraphFrame* graph = TonalityGraph([](QWidget* options) {
    TypeInto(Find<QLineEdit>(options, "toneSeekDelta"), "2,5");
    TypeInto(Find<QLineEdit>(options, "regressionRange"), "1,25");
  });
  ASSERT_NE(graph, nullptr);
  EXPECT_FLOAT_EQ(graph->View()->m_fToneSeekDelta, 2.5f);
  EXPECT_TRUE(Modified()) << "the tonality settings";
  Documents().front()->SetModifiedFlag(false);  // the tonality edit on its own
  EXPECT_FALSE(Modified());
  {
    // A change in the graph's own fields marks the document too.
    QLineEdit* seek = Find<QLineEdit>(graph->Bar(), "toneSeekDelta");
    ASSERT_NE(seek, nullptr);
    ASSERT_TRUE(TypeAndLeave(seek, "3,0"));
    EXPECT_FLOAT_EQ(graph->View()->m_fToneSeekDelta, 3.0f);
    EXPECT_TRUE(Modified()) << "the graph's tone seek delta";
  }

  // File > Save clears the mark; a close after it asks nothing.
  ActivateRecordWindow();
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Save"}));
  ASSERT_TRUE(WaitFor([&] { return !Modified(); }));
  EndProgram();

  StartProgram({archive});
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_FALSE(Modified());
  {
    CRecordList list;
    OpenRecordArchiveFile(archive.toStdString(), list);
    const CNorvRecord* first = list.GetRecordAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QString::fromStdU16String(first->User()), user);
    EXPECT_EQ(QString::fromStdU16String(first->Location()), QString());
    EXPECT_EQ(QString::fromStdU16String(first->JobDescription()), job);
    EXPECT_EQ(QString::fromStdU16String(first->Note()), note);
  }
  QString shown;
  answer.When("General Record Information", [&](QWidget* dialog) {
    shown = qobject_cast<QLineEdit*>(FieldLabelled(dialog, "User"))->text() + "|" +
            qobject_cast<QLineEdit*>(FieldLabelled(dialog, "Location"))->text() + "|" +
            qobject_cast<QLineEdit*>(FieldLabelled(dialog, "Job Description"))->text() + "|" +
            Find<QPlainTextEdit>(dialog, "note")->toPlainText();
    ClickButton(dialog, "Cancel");
  });
  ASSERT_TRUE(ChooseMenu(Frame(), {"Options", "General Info"}));
  EXPECT_TRUE(shown == user + "||" + job + "|" + note);
  EXPECT_TRUE(ReportText(RecordWindow(), false).contains(user));
  EXPECT_FALSE(Modified());

  // The graph offers the settings the user left, with the decimal comma, and taking them as
  // they are changes nothing.
  QString offered;
  graph = TonalityGraph([&](QWidget* options) {
    offered = Find<QLineEdit>(options, "toneSeekDelta")->text() + " " + Find<QLineEdit>(options, "regressionRange")->text();
  });
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(offered, "3,0 1,25");
  EXPECT_EQ(Find<QLineEdit>(graph->Bar(), "toneSeekDelta")->text(), "3,0");
  EXPECT_FALSE(Modified());
  CRecordList list;
  OpenRecordArchiveFile(archive.toStdString(), list);
  const CNorvRecord* fft = list.GetRecordAt(list.GetCount() - 1);
  ASSERT_TRUE(fft && fft->recordType == CNorvRecord::kFft);
  EXPECT_FLOAT_EQ(fft->fft.GetToneSeekDelta(), 3.0f);
  EXPECT_FLOAT_EQ(fft->fft.GetRegressionRange(), 1.25f);
}

}  // namespace
}  // namespace acceptance
