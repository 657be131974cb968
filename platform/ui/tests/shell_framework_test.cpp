// The application services of the shell framework: commands and their enabling rules,
// templates and their file filters, opening documents, the recent-file list, property sheets
// that refuse a page, chart axes and the cursor, and the single instance.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QElapsedTimer>
#include <QFontMetricsF>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QMenu>
#include <QPainter>
#include <QImage>
#include <QPicture>
#include <QPointer>
#include <QStyleOption>
#include <QTabWidget>
#include <QWidget>

#include "platform/registry.h"
#include "platform/ui/chart.h"
#include "platform/ui/command_registry.h"
#include "platform/ui/document.h"
#include "platform/ui/icon_cache_style.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/recent_files.h"
#include "platform/ui/scripted_dialogs.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/ui_test_support.h"

using namespace platform;

namespace {

struct Framework : ::testing::Test {
  void SetUp() override { uitest::TestApp(); }
  uitest::TempXdg xdg;
  ScriptedDialogServices script;
  DialogServicesInstall install{&script};

  // A file of the temporary folders with this text; its path (empty when it cannot be written).
  QString WriteFile(const QString& name, const char* text) {
    QFile f(xdg.Path(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0) return QString();
    return f.fileName();
  }
};

TEST_F(Framework, CommandRunsOnlyWhenItsRuleEnablesIt) {
  CommandRegistry commands;
  bool connected = false;
  int saves = 0;
  commands.Add(57603, "&Save", [&] { ++saves; }, [&](CmdUI& ui) { ui.enabled = connected; });
  commands.Add(57664, "&About");  // no handler: disabled
  QMenu menu;
  menu.addAction(commands.Action(57603));
  commands.WatchMenu(&menu);

  EXPECT_FALSE(commands.Trigger(57603));
  EXPECT_FALSE(commands.Trigger(57664));
  EXPECT_FALSE(commands.Trigger(12345));  // unknown
  EXPECT_EQ(saves, 0);

  connected = true;
  EXPECT_FALSE(commands.Action(57603)->isEnabled());  // until an update pass runs
  emit menu.aboutToShow();
  EXPECT_TRUE(commands.Action(57603)->isEnabled());
  commands.Action(57603)->trigger();
  EXPECT_TRUE(commands.Trigger(57603));
  EXPECT_EQ(saves, 2);

  // A rule can check and rename its command.
  commands.SetUpdater(57664, [](CmdUI& ui) { ui.checked = true; ui.text = "About Corvane"; });
  commands.SetHandler(57664, [] {});
  EXPECT_TRUE(commands.Action(57664)->isChecked());
  EXPECT_EQ(commands.Action(57664)->text(), "About Corvane");
}

// A document that reads one line of text.
struct TextDoc : Document {
  QString text;
  bool OnOpenDocument(const QString& path) override {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
  }
};

TEST_F(Framework, TemplatesFiltersAndOpeningFiles) {
  DocManager docs;
  RecentFileList recent;
  docs.SetRecentFiles(&recent);
  auto make = [] { return std::make_unique<TextDoc>(); };
  docs.AddTemplate(std::make_unique<DocTemplate>(1, "\nA\nA\nA Files (*.aaa)\n.aaa\nA.Document\nA.Document", make, nullptr));
  docs.AddTemplate(std::make_unique<DocTemplate>(2, "\nB\nB\nB files (*.bbb)\n.bbb\nB.Document\nB.Document", make, nullptr));
  docs.AddTemplate(std::make_unique<DocTemplate>(3, QString(), make, nullptr));  // no file type

  FileFilters all = docs.Filters(nullptr, "All Files (*.*)");
  EXPECT_EQ(all.filters, (QStringList{"A Files (*.aaa)", "B files (*.bbb)", "All Files (*.*)"}));
  EXPECT_EQ(all.defaultSuffix, "aaa");
  FileFilters one = docs.Filters(docs.FindTemplate(2), "All Files (*.*)");
  EXPECT_EQ(one.filters, (QStringList{"B files (*.bbb)", "All Files (*.*)"}));
  EXPECT_EQ(one.defaultSuffix, "bbb");

  const QString path = WriteFile("x.BBB", "hello");
  ASSERT_FALSE(path.isEmpty());
  Document* doc = docs.OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Template()->ResourceId(), 2);  // by extension, without case
  EXPECT_EQ(static_cast<TextDoc*>(doc)->text, "hello");
  EXPECT_EQ(docs.OpenDocumentFile(path), doc);  // the open one, not a second
  EXPECT_EQ(docs.Documents().size(), 1u);
  EXPECT_EQ(recent.Items(), QStringList{path});

  // A file that cannot be read: the framework's message with the file and the system's
  // reason, no document.
  EXPECT_EQ(docs.OpenDocumentFile(xdg.Path("missing.aaa")), nullptr);
  ASSERT_EQ(script.MessageTexts(), QStringList{"Failed to open document.\n\n" + QFileInfo(xdg.Path("missing.aaa")).absoluteFilePath() +
                                               "\n" + QString::fromLocal8Bit(std::strerror(ENOENT))});
  EXPECT_EQ(script.Asked()[0].stringId, kIdpFailedToOpenDoc);
  EXPECT_EQ(docs.Documents().size(), 1u);
}

// A file already open, named again another way (through "..", a link to it, a linked folder),
// brings its document forward: a second document of it would save over the first one's edits.
TEST_F(Framework, TheSameFileUnderAnotherNameIsTheDocumentAlreadyOpen) {
  DocManager docs;
  auto make = [] { return std::make_unique<TextDoc>(); };
  docs.AddTemplate(std::make_unique<DocTemplate>(1, "\nA\nA\nA Files (*.aaa)\n.aaa\nA.Document\nA.Document", make, nullptr));
  ASSERT_TRUE(QDir().mkpath(xdg.Path("real")));
  const QString path = WriteFile("real/x.aaa", "one");
  ASSERT_FALSE(path.isEmpty());
  ASSERT_TRUE(QFile::link(path, xdg.Path("link.aaa")));
  ASSERT_TRUE(QFile::link(xdg.Path("real"), xdg.Path("folder")));
  Document* doc = docs.OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  for (const QString& other : {xdg.Path("real/../real/x.aaa"), xdg.Path("link.aaa"), xdg.Path("folder/x.aaa")}) {
    SCOPED_TRACE(other.toStdString());
    EXPECT_EQ(docs.OpenDocumentFile(other), doc);
    EXPECT_EQ(docs.Documents().size(), 1u);
  }
  EXPECT_EQ(doc->PathName(), path);
}

// An open that fails takes the file's entry off the recent-file list (a file gone since, one
// that is no document): an entry that can only fail is not offered again. Others stay.
TEST_F(Framework, AFileThatNoLongerOpensLeavesTheRecentFileList) {
  DocManager docs;
  RecentFileList recent;
  docs.SetRecentFiles(&recent);
  auto make = [] { return std::make_unique<TextDoc>(); };
  docs.AddTemplate(std::make_unique<DocTemplate>(1, "\nA\nA\nA Files (*.aaa)\n.aaa\nA.Document\nA.Document", make, nullptr));
  const QString kept = WriteFile("kept.aaa", "kept");
  const QString gone = WriteFile("gone.aaa", "gone");
  ASSERT_TRUE(QDir().mkpath(xdg.Path("folder.aaa")));  // exists, but TextDoc cannot read it
  const QString unreadable = QFileInfo(xdg.Path("folder.aaa")).absoluteFilePath();
  recent.Add(unreadable);
  for (const QString& p : {kept, gone}) {
    ASSERT_FALSE(p.isEmpty());
    ASSERT_NE(docs.OpenDocumentFile(p), nullptr);
  }
  docs.CloseAll();
  ASSERT_TRUE(QFile::remove(gone));
  ASSERT_EQ(recent.Items(), (QStringList{gone, kept, unreadable}));
  script.Clear();
  EXPECT_EQ(docs.OpenDocumentFile(gone), nullptr);
  // Said, with the file and why, not dropped silently.
  EXPECT_EQ(script.MessageTexts(),
            QStringList{"Failed to open document.\n\n" + gone + "\n" + QString::fromLocal8Bit(std::strerror(ENOENT))});
  EXPECT_EQ(docs.OpenDocumentFile(unreadable), nullptr);
  EXPECT_EQ(recent.Items(), QStringList{kept});
  recent.WaitSaved();
  EXPECT_EQ(Profile::GetString("Recent File List", "File1", u""), kept.toStdU16String());
  EXPECT_EQ(Profile::GetString("Recent File List", "File2", u"none"), u"none");
}

// Closing a document's last window closes the document: opening the file again opens it anew,
// with a window of its own, instead of returning the closed one.
TEST_F(Framework, ClosingTheLastWindowClosesTheDocumentAndTheFileOpensAgain) {
  DocManager docs;
  int frames = 0;
  auto make = [] { return std::make_unique<TextDoc>(); };
  auto frame = [&frames](Document&) {
    ++frames;
    return new QWidget;
  };
  docs.AddTemplate(std::make_unique<DocTemplate>(1, "\nA\nA\nA Files (*.aaa)\n.aaa\nA.Document\nA.Document", make, frame));
  const QString path = WriteFile("x.aaa", "one");
  ASSERT_FALSE(path.isEmpty());

  Document* doc = docs.OpenDocumentFile(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Views().size(), 1u);
  QPointer<Document> closed(doc);
  doc->Views().front()->close();  // deletes itself on close, and then the document
  for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(docs.Documents().empty());
  EXPECT_TRUE(closed.isNull());

  Document* again = docs.OpenDocumentFile(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(again->Views().size(), 1u);
  EXPECT_EQ(docs.Documents().size(), 1u);
  docs.CloseAll();
}

// A document whose save can be made to fail; the scratch file is "scratch.aaa".
struct SavingDoc : TextDoc {
  int saves = 0;
  bool saveWorks = true;
  bool OnSaveDocument(const QString&) override {
    ++saves;
    if (saveWorks) SetModifiedFlag(false);
    return saveWorks;
  }
  bool IsScratchFile(const QString& path) const override { return path.endsWith("/scratch.aaa"); }
};

// The last window of a modified document asks before it goes: Cancel and a failed save keep
// the window and the document, Yes saves and closes, No closes without saving; another window
// of the same document goes without a question. A document of a scratch file counts as
// modified from its opening and never enters the recent-file list.
TEST_F(Framework, TheLastWindowOfAModifiedDocumentAsksBeforeItCloses) {
  DocManager docs;
  RecentFileList recent;
  docs.SetRecentFiles(&recent);
  auto make = [] { return std::make_unique<SavingDoc>(); };
  auto frame = [](Document&) { return new QWidget; };
  docs.AddTemplate(std::make_unique<DocTemplate>(1, "\nA\nA\nA Files (*.aaa)\n.aaa\nA.Document\nA.Document", make, frame));
  const QString path = WriteFile("x.aaa", "one");
  const QString scratch = WriteFile("scratch.aaa", "two");
  ASSERT_FALSE(path.isEmpty() || scratch.isEmpty());
  auto flush = [] {
    for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };

  auto* doc = static_cast<SavingDoc*>(docs.OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->IsModified());
  doc->SetModifiedFlag(true);
  auto* second = new QWidget;
  second->setAttribute(Qt::WA_DeleteOnClose);
  doc->AddView(second);
  EXPECT_TRUE(second->close());  // not the last window: no question
  flush();
  EXPECT_TRUE(script.MessageTexts().isEmpty());
  ASSERT_EQ(doc->Views().size(), 1u);
  QWidget* window = doc->Views().front();
  // A graph that goes with the window neither keeps it from asking nor asks itself.
  QPointer<QWidget> graph = new QWidget;
  graph->setAttribute(Qt::WA_DeleteOnClose);
  doc->AddDependentView(graph);

  const struct {
    int answer;
    bool saveWorks;
    bool closes;
    int saves;
  } steps[] = {{IDCANCEL, true, false, 0}, {IDYES, false, false, 1}, {IDYES, true, true, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.answer);
    script.Clear();
    script.AnswerText("Save changes to", step.answer);
    doc->saveWorks = step.saveWorks;
    EXPECT_EQ(window->close(), step.closes);
    flush();
    EXPECT_EQ(script.MessageTexts(), QStringList{"Save changes to x.aaa?"});
    EXPECT_EQ(script.Asked().front().type, unsigned(MB_YESNOCANCEL | MB_ICONWARNING));
    EXPECT_EQ(docs.Documents().size(), step.closes ? 0u : 1u);
    if (!step.closes) { EXPECT_EQ(doc->saves, step.saves); }
  }
  EXPECT_TRUE(graph.isNull());  // closed with its document

  // No: closed, nothing saved. The scratch file's document was modified from the start.
  auto* fromScratch = static_cast<SavingDoc*>(docs.OpenDocumentFile(scratch));
  ASSERT_NE(fromScratch, nullptr);
  EXPECT_TRUE(fromScratch->IsModified());
  EXPECT_EQ(recent.Items(), QStringList{path});
  script.Clear();
  script.AnswerText("Save changes to", IDNO);
  EXPECT_TRUE(fromScratch->Views().front()->close());
  flush();
  EXPECT_EQ(script.MessageTexts(), QStringList{"Save changes to scratch.aaa?"});
  EXPECT_TRUE(docs.Documents().empty());
}

TEST_F(Framework, RecentFilesKeepSixNewestFirstInTheProfile) {
  RecentFileList recent;
  for (int i = 1; i <= 8; ++i) recent.Add(QString("/r/%1.norvdl").arg(i));
  recent.Add("/r/5.norvdl");  // again: moves to the front, not twice
  EXPECT_EQ(recent.Items(), (QStringList{"/r/5.norvdl", "/r/8.norvdl", "/r/7.norvdl", "/r/6.norvdl", "/r/4.norvdl", "/r/3.norvdl"}));
  recent.WaitSaved();
  EXPECT_EQ(Profile::GetString("Recent File List", "File1", u""), u"/r/5.norvdl");
  EXPECT_EQ(Profile::GetString("Recent File List", "File2", u""), u"/r/8.norvdl");
  RecentFileList again;
  again.Load();
  EXPECT_EQ(again.Items(), recent.Items());
  again.Remove("/r/3.norvdl");  // the last entry's place is left empty in the profile
  again.WaitSaved();
  EXPECT_EQ(Profile::GetString("Recent File List", "File6", u"none"), u"none");
  EXPECT_EQ(Profile::GetString("Recent File List", "File5", u""), u"/r/4.norvdl");
}

// The list is written beside the caller; a list that goes right after a change (the program
// ending just after an open) has written it first, and the newest of quick changes is the one
// the profile keeps.
TEST_F(Framework, RecentFilesWrittenBeforeTheListGoes) {
  {
    RecentFileList recent;
    for (int i = 1; i <= 20; ++i) recent.Add(QString("/q/%1.norvdl").arg(i));
    recent.Remove("/q/19.norvdl");
  }
  RecentFileList back;
  back.Load();
  EXPECT_EQ(back.Items(), (QStringList{"/q/20.norvdl", "/q/18.norvdl", "/q/17.norvdl", "/q/16.norvdl", "/q/15.norvdl"}));
  EXPECT_EQ(Profile::GetString("Recent File List", "File6", u"none"), u"none");
}

// Two copies of the program on one home (two windows on two instruments): each one's opens
// and removals change the list the profile holds, so neither loses the other's files to its
// own later write.
TEST_F(Framework, RecentFilesOfTwoProgramsOnOneHomeAreAllKept) {
  RecentFileList first, second;
  first.Load();
  second.Load();
  first.Add("/one/a.norvdl");
  first.WaitSaved();
  second.Add("/two/b.norvdl");
  second.WaitSaved();
  first.Add("/one/c.norvdl");
  first.WaitSaved();
  second.Add("/two/d.norvdl");
  second.Remove("/two/b.norvdl");  // gone: only its own entry leaves
  second.WaitSaved();
  RecentFileList next;
  next.Load();
  EXPECT_EQ(next.Items(), (QStringList{"/two/d.norvdl", "/one/c.norvdl", "/one/a.norvdl"}));
  EXPECT_EQ(Profile::GetString("Recent File List", "File4", u"none"), u"none");
}

// The style's standard icons are made once and are the platform style's own; an icon asked
// for with an option is left to the platform style.
TEST_F(Framework, StandardIconsAreMadeOnceAndStayTheStylesOwn) {
  IconCacheStyle style;
  const QIcon first = style.standardIcon(QStyle::SP_TitleBarCloseButton);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(style.standardIcon(QStyle::SP_TitleBarCloseButton).cacheKey(), first.cacheKey());
  EXPECT_EQ(first.pixmap(16).toImage(), style.baseStyle()->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16).toImage());
  QStyleOption option;
  EXPECT_NE(style.standardIcon(QStyle::SP_TitleBarCloseButton, &option).cacheKey(), first.cacheKey());
}

struct Page : PropertyPage {
  using PropertyPage::PropertyPage;
  bool allowEnter = true, allowLeave = true;
  int entered = 0, oks = 0;
  bool OnSetActive() override { return allowEnter && ++entered; }
  bool OnKillActive() override { return allowLeave; }
  void OnOK() override { ++oks; }
};

TEST_F(Framework, PropertySheetPagesMayRefuse) {
  PropertySheet sheet("Instrument Manager");
  auto* status = new Page("Status");
  auto* settings = new Page("Settings");
  auto* download = new Page("Download");
  sheet.AddPage(status);
  sheet.AddPage(settings);
  sheet.AddPage(download);
  sheet.show();
  EXPECT_EQ(sheet.GetActivePage(), status);

  download->allowEnter = false;
  EXPECT_FALSE(sheet.SetActivePage(2));
  EXPECT_EQ(sheet.GetActivePage(), status);
  status->allowLeave = false;
  EXPECT_FALSE(sheet.SetActivePage(1));
  status->allowLeave = true;
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(settings->entered, 1);

  // An inner sheet on a page ends the outer dialog.
  auto* inner = new PropertySheet("", settings, true);
  auto* general = new Page("General");
  inner->AddPage(general);
  EXPECT_EQ(inner->OuterSheet(), &sheet);
  EXPECT_EQ(general->Sheet()->OuterSheet(), &sheet);

  settings->allowLeave = false;  // OK needs the active page to agree
  sheet.PressOK();
  EXPECT_TRUE(sheet.isVisible());
  settings->allowLeave = true;
  sheet.PressOK();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(status->oks + settings->oks + download->oks, 3);
}

// A page that talks to an instrument pumps events while it is shown or left; what those events
// ask of the sheet (its own deferred first page, a tab the user clicks) runs in the middle.
struct WaitingPage : PropertyPage {
  using PropertyPage::PropertyPage;
  std::function<void()> whileEntering, whileLeaving;
  int shown = 0, left = 0;
  bool OnSetActive() override {
    ++shown;
    if (auto f = std::exchange(whileEntering, nullptr)) f();
    return true;
  }
  bool OnKillActive() override {
    ++left;
    if (auto f = std::exchange(whileLeaving, nullptr)) f();
    return true;
  }
};

TEST_F(Framework, APageAskedForWhileAnotherIsShownOrLeftWaitsForThatChange) {
  PropertySheet sheet("Instrument Manager");
  std::vector<WaitingPage*> pages;
  for (const char* caption : {"Status", "Settings", "Download", "Calibration"}) {
    pages.push_back(new WaitingPage(caption));
    sheet.AddPage(pages.back());
  }
  auto* tabs = sheet.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // Exactly the active page is shown and not left, and its tab is the one in front.
  auto onePageShown = [&](int index) {
    EXPECT_EQ(sheet.GetActiveIndex(), index);
    EXPECT_EQ(tabs->currentIndex(), index);
    for (int i = 0; i < int(pages.size()); ++i)
      EXPECT_EQ(pages[size_t(i)]->shown - pages[size_t(i)]->left, i == index ? 1 : 0) << i;
  };

  // Opened on Download: the sheet's own first-page step comes while Download reads.
  pages[2]->whileEntering = [&] { sheet.ActivateFirstPage(); };
  EXPECT_TRUE(sheet.SetActivePage(2));
  sheet.show();
  onePageShown(2);
  EXPECT_EQ(pages[0]->shown, 0);

  // The user clicks Calibration while Settings reads, and Status while Download is left.
  pages[1]->whileEntering = [&] { tabs->setCurrentIndex(3); };
  EXPECT_TRUE(sheet.SetActivePage(1));
  onePageShown(3);
  EXPECT_EQ(pages[1]->shown, 1);
  pages[3]->whileLeaving = [&] { tabs->setCurrentIndex(0); };
  EXPECT_TRUE(sheet.SetActivePage(2));
  onePageShown(0);
}

TEST_F(Framework, AnInnerSheetShowsInsideItsPageAndLeavesEnterAndEscapeToTheOuterSheet) {
  PropertySheet sheet("Instrument Manager");
  auto* settings = new Page("Settings");
  auto* inner = new PropertySheet("", settings, true);
  (new QVBoxLayout(settings))->addWidget(inner);
  auto* general = new Page("General");
  auto* edit = new QLineEdit(general);
  inner->AddPage(general);
  sheet.AddPage(settings);
  sheet.resize(500, 400);
  sheet.show();
  EXPECT_FALSE(inner->isWindow());
  EXPECT_TRUE(inner->isVisible());
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(inner->GetActivePage(), general);
  EXPECT_GT(inner->height(), 100);  // it fills its page
  // Escape inside the inner sheet is the outer sheet's Cancel; the inner sheet stays in place.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(inner->isHidden());
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST(ChartAxes, TicksOfLinearAndLogAxes) {
  struct Case {
    ChartAxis axis;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {{0, 100, false, {}, {}}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {{-12, 47, false, {}, {}}, {-10, 0, 10, 20, 30, 40}},
      {{20, 20000, true, {}, {}}, {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}},
      {{1, 100000, true, {}, {}}, {1, 10, 100, 1000, 10000, 100000}},  // more than 3 decades: decades only
      {{0, 100, true, {}, {}}, {}},                                     // a log axis cannot start at 0
      {{5, 5, false, {}, {}}, {}},
  };
  for (const auto& c : cases) {
    auto t = Chart::Ticks(c.axis);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.axis.min << ".." << c.axis.max;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9 * std::max(1.0, c.ticks[i]));
  }
  EXPECT_EQ(Chart::TickLabel(2000), "2k");
  EXPECT_EQ(Chart::TickLabel(12500), "12.5k");
  EXPECT_EQ(Chart::TickLabel(0.2), "0.2");
  // On a log axis 1 kHz sits halfway between 100 Hz and 10 kHz.
  EXPECT_NEAR(Chart::Fraction({100, 10000, true, {}, {}}, 1000), 0.5, 1e-12);
}

// A 2 kHz span over a narrow plot: the labels keep apart (fewer ticks, still a step of 1, 2 or 5
// from 0); over a wide plot the ticks are the axis's own.
TEST(ChartAxes, FrequencyLabelsNeverRunIntoOneAnother) {
  uitest::TestApp();
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  const QFontMetricsF metrics(font);
  const ChartAxis axis{0, 1995, false, {}, {}};
  const std::vector<double> own = Chart::Ticks(axis);
  ASSERT_EQ(own.size(), 10u);  // 0, 0.2k, ..., 1.8k
  EXPECT_EQ(Chart::TicksThatFit(axis, metrics, 2000, 8), own);
  for (const double width : {120.0, 200.0, 300.0, 400.0}) {
    const std::vector<double> t = Chart::TicksThatFit(axis, metrics, width, 8);
    ASSERT_GE(t.size(), 2u) << width;
    EXPECT_EQ(t[0], 0.0);
    const double step = t[1] - t[0];
    double widest = 0;
    for (double v : t) widest = std::max(widest, metrics.horizontalAdvance(Chart::TickLabel(v)));
    if (t.size() > 2) EXPECT_GE(step / 1995 * width, widest + 8) << width;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9) << step;
    double widestOwn = 0;
    for (double v : own) widestOwn = std::max(widestOwn, metrics.horizontalAdvance(Chart::TickLabel(v)));
    if (200.0 / 1995 * width >= widestOwn + 8) EXPECT_EQ(t, own) << width;
    else EXPECT_LT(t.size(), own.size()) << width;
  }
}

TEST(ChartAxes, CursorReadsTheNearestPointOfEverySeries) {
  uitest::TestApp();
  ChartWidget w;
  w.resize(800, 400);
  Chart c;
  c.xAxis = {20, 20000, true, "Frequency", "Hz"};
  c.yAxis = {0, 100, false, "Level", "dB"};
  c.series.push_back({"Leq", Qt::blue, ChartSeries::Line, {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000},
                      {40, 42, 45, 50, 55, 61.25, 58, 52, 47, 41}});
  c.series.push_back({"Lmax", Qt::red, ChartSeries::Bars, {125, 1000, 8000}, {60, 70.04, 65}});
  w.SetChart(c);
  EXPECT_TRUE(w.CursorReadout().isEmpty());
  QRect plot = c.PlotRect(w.rect());
  w.SetCursorAt(plot.left() + static_cast<int>(Chart::Fraction(c.xAxis, 1100) * plot.width()));
  EXPECT_EQ(w.CursorReadout(), "1k Hz: Leq 61.3 dB, Lmax 70.0 dB");
  QImage shot = w.grab().toImage();
  EXPECT_FALSE(shot.isNull());
}

// Dense wide curves on screen come out pixel for pixel as one stroke of each line draws them:
// the reference is the same chart recorded on a picture (each line one polyline) and played
// back on an image of the same kind, at several sizes, zooms, axes and device scales, with
// gaps, one-line peaks, values beyond the axis and curves crossing each other; a zoomed line
// reaches far beyond the device.
TEST(ChartAxes, DenseCurvesOnScreenMatchOneStrokePerLinePixelForPixel) {
  uitest::TestApp();
  constexpr int kLines = 6401;
  Chart c;
  c.legend = false;
  c.title = "spectra";
  c.yAxis = {0, 100, false, "dB", "dB"};
  for (int k = 0; k < 3; ++k) {
    ChartSeries s{QString("S%1").arg(k), QColor::fromHsv(k * 110, 255, 200), ChartSeries::Line, {}, {}};
    for (int i = 0; i < kLines; ++i) {
      double y = 40 + 10 * k + 6 * std::sin(1.7 * i + k) + 12 * std::sin(i / 300.0);
      if (i % 640 == 320 + 7 * k) y = 95;                      // a one-line peak
      if (i % 1000 == 500) y = -20;                            // below the axis
      if ((i >= 2000 && i < 2100) || (i >= 3000 && i < 3003 + k)) y = std::nan("");  // gaps
      s.x.push_back(i + 1);
      s.y.push_back(y);
    }
    c.series.push_back(s);
  }
  struct Case { QSize size; double xMin, xMax; bool log; int scale; };
  const Case cases[] = {
      {{900, 600}, 1, kLines, false, 1},   {{1600, 500}, 1, kLines, false, 1}, {{417, 333}, 1, kLines, false, 1},
      {{900, 600}, 2950, 3060, false, 1},  {{1200, 800}, 1800, 2400, false, 1}, {{900, 600}, 10, kLines, true, 1},
      {{700, 450}, 1, kLines, false, 2},
  };
  for (const Case& k : cases) {
    c.xAxis = {k.xMin, k.xMax, k.log, "Hz", "Hz"};
    auto draw = [&](QPaintDevice& device, const std::function<void(QPainter&)>& paint) {
      QPainter painter(&device);
      painter.translate(3, 2);  // as a widget inside its window
      painter.scale(k.scale, k.scale);
      paint(painter);
    };
    const QSize pixels = k.size * k.scale + QSize(3, 2);
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied), expected(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    expected.fill(Qt::white);
    draw(drawn, [&](QPainter& p) { c.Draw(p, QRect(QPoint(), k.size)); });
    QPicture picture;
    {
      QPainter recorder(&picture);
      c.Draw(recorder, QRect(QPoint(), k.size));
    }
    draw(expected, [&](QPainter& p) { p.drawPicture(0, 0, picture); });
    // Only the plot: the picture keeps the texts as texts, laid out again when played back.
    const QRect plot = c.PlotRect(QRect(QPoint(), k.size));
    const QRect area(QPoint(3, 2) + plot.topLeft() * k.scale, plot.size() * k.scale);
    EXPECT_EQ(drawn.copy(area), expected.copy(area)) << k.size.width() << "x" << k.size.height() << " " << k.xMin << "-"
                                                     << k.xMax << " scale " << k.scale;
    // Not blank: each curve's colour is there.
    for (const ChartSeries& s : c.series) {
      bool found = false;
      for (int y = area.top(); y <= area.bottom() && !found; ++y)
        for (int x = area.left(); x <= area.right() && !found; ++x) found = drawn.pixel(x, y) == s.color.rgb();
      EXPECT_TRUE(found) << s.name.toStdString();
    }
  }
}

// Under a German user's locale (the program sets the C locale to the user's at start) the tick
// labels carry the decimal comma the user's other numbers carry.
TEST(ChartAxes, GermanLocaleTickLabelsCarryTheDecimalComma) {
  uitest::TestApp();  // first: the toolkit sets the environment's locale when it starts
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  const std::pair<double, const char*> labels[] = {{2000, "2k"}, {12500, "12,5k"}, {0.2, "0,2"}, {250, "250"}, {-0.5, "-0,5"}};
  for (const auto& [value, text] : labels) EXPECT_EQ(Chart::TickLabel(value), text) << value;
  std::setlocale(LC_ALL, saved.c_str());
}

// The read-out names the sample nearest the cursor (the first, the last, the nearer of two
// neighbours, the last one past the end) in the user's decimal symbol, as the axis labels are;
// a sample without a value (a gap in the line) reads as missing.
TEST(ChartAxes, GermanLocaleReadoutNamesTheSampleUnderTheCursor) {
  uitest::TestApp();
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  Chart c;
  c.xAxis = {0, 10, false, "Time", "s"};
  c.yAxis = {0, 100, false, "Level", "dB"};
  c.series.push_back({"Leq", Qt::blue, ChartSeries::Line, {0, 2.5, 5, 7.5, 10}, {40.24, 42, NAN, -3.46, 61.76}});
  const std::pair<double, const char*> cases[] = {
      {0, "0 s: Leq 40,2 dB"},       {1.2, "0 s: Leq 40,2 dB"},    {1.3, "2,5 s: Leq 42,0 dB"},
      {5, "5 s: Leq --- dB"},         {7.4, "7,5 s: Leq -3,5 dB"},  {10, "10 s: Leq 61,8 dB"},
      {12, "10 s: Leq 61,8 dB"},
  };
  for (const auto& [at, text] : cases) {
    c.cursorX = at;
    EXPECT_EQ(c.CursorReadout().toStdString(), text) << at;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// A sample with no neighbour to draw a line to (the only one, or one between two gaps) is
// still drawn, as a dot where it lies.
TEST(ChartAxes, ALoneSampleOfALineIsDrawn) {
  uitest::TestApp();
  struct Case {
    std::vector<double> x, y;
    const char* what;
  };
  const Case cases[] = {
      {{5}, {50}, "the only sample"},
      {{4, 5, 6}, {NAN, 50, NAN}, "a sample between two gaps"},
      {{0, 1, 5, 9, 10}, {30, NAN, 50, NAN, 30}, "a sample between gaps inside a line"},
  };
  for (const Case& k : cases) {
    Chart c;
    c.legend = false;
    c.xAxis = {0, 10, false, {}, {}};
    c.yAxis = {0, 100, false, {}, {}};
    c.series.push_back({"L", Qt::blue, ChartSeries::Line, k.x, k.y});
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    c.Draw(p, img.rect());
    p.end();
    // Where x = 5 and y = 50 fall in the plot.
    const QRect plot = c.PlotRect(img.rect());
    const int cx = plot.left() + plot.width() / 2, cy = plot.bottom() - plot.height() / 2;
    bool inked = false;
    for (int y = cy - 3; y <= cy + 3; ++y)
      for (int x = cx - 3; x <= cx + 3; ++x) {
        const QColor px = img.pixelColor(x, y);
        inked |= px.blue() > 200 && px.red() < 100 && px.green() < 100;
      }
    EXPECT_TRUE(inked) << k.what;
  }
}

TEST_F(Framework, SingleInstanceHandsFilesOverAndTakesOverAStaleSocket) {
  // A socket file nobody listens on (a crashed instance) is taken over.
  SingleInstance first("corvane-test");
  {
    QFile stale(first.SocketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  ASSERT_EQ(first.Start({}), SingleInstance::Outcome::First);
  QStringList received;
  QObject::connect(&first, &SingleInstance::activationRequested, [&](const QStringList& f) { received = f; });

  SingleInstance::Outcome second = SingleInstance::Outcome::Failed;
  std::thread t([&] {
    SingleInstance other("corvane-test");
    second = other.Start({"/data/a.norvdl", "/data/b.hvbin"});
  });
  while (received.isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t.join();
  EXPECT_EQ(second, SingleInstance::Outcome::HandedOver);
  EXPECT_EQ(received, (QStringList{"/data/a.norvdl", "/data/b.hvbin"}));
}

// Opening a handed-over file runs an event loop (the wait window) while the later start,
// answered, closes its socket: the first instance must come out of it alive, and the next
// hand-over still reaches it.
TEST_F(Framework, SingleInstanceSurvivesTheSenderLeavingWhileTheFilesOpen) {
  SingleInstance first("corvane-busy");
  ASSERT_EQ(first.Start({}), SingleInstance::Outcome::First);
  std::vector<std::string> clutter;
  QStringList received;
  QObject::connect(&first, &SingleInstance::activationRequested, [&](const QStringList& f) {
    received << f;
    QElapsedTimer opening;
    opening.start();
    while (opening.elapsed() < 300) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opening files allocates: memory the program freed meanwhile is reused and overwritten.
    for (size_t size = 16; size <= 2048; size += 8)
      for (int i = 0; i < 8; ++i) clutter.emplace_back(size, '\xA5');
  });
  for (const char* file : {"/data/a.norvdl", "/data/b.norvdl"}) {
    SingleInstance::Outcome second = SingleInstance::Outcome::Failed;
    std::thread t([&] { second = SingleInstance("corvane-busy").Start({file}); });
    QElapsedTimer waited;
    waited.start();
    while (!received.contains(file) && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
    EXPECT_EQ(second, SingleInstance::Outcome::HandedOver);
  }
  EXPECT_EQ(received, (QStringList{"/data/a.norvdl", "/data/b.norvdl"}));
}

TEST_F(Framework, SingleInstanceGivesUpOnAFirstThatDoesNotAnswer) {
  QString path = SingleInstance("corvane-mute").SocketPath();
  QLocalServer mute;  // accepts, never answers
  ASSERT_TRUE(mute.listen(path));
  SingleInstance::Outcome r = SingleInstance::Outcome::First;
  std::thread t([&] { r = SingleInstance("corvane-mute").Start({"/x.norvdl"}, 300); });
  t.join();
  EXPECT_EQ(r, SingleInstance::Outcome::NoAnswer);  // it gave up: the mute server never answers
}

}  // namespace
