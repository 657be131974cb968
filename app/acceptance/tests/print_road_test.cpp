// A long report printed from the program started as main() starts it: File > Print of a week's
// sound-level record with its time-history table on (604,800 seconds, as the instrument writes
// them; the whole job takes half a minute) shows "Printing" with the page it is at and a Cancel
// that the user can reach while it prints; the cancel stops the job, says nothing, and leaves
// the PDF the user printed before as it was, with nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QToolBar>

#include "fixtures.h"
#include "harness/program_fixture.h"
#include "platform/ui/command_registry.h"
#include "shell/document/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/report/report_view.h"

namespace acceptance {
namespace {

class PrintRoad : public ProgramFixture {};

std::string Head(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

TEST_F(PrintRoad, ALongReportShowsItsPageAndACancelKeepsTheEarlierPdf) {
  fixtures::Measurement week;
  week.realistic = true;
  week.identifier = "SLM0001";
  week.seconds = 7 * 24 * 3600;
  const QString archive = WriteArchive("week.norvdl", {fixtures::SoundLevelDataFile(week)});
  StartProgram();
  OpenThroughFileMenu(archive);
  ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
  Frame()->WorkArea()->setActiveSubWindow(Windows().front());
  Settle();
  // The report with its time-history table, a line a second: the window's "TH" button.
  auto* window = dynamic_cast<shell::CChildFrame*>(Windows().front());
  ASSERT_NE(window, nullptr);
  QAction* timeHistory = window->Commands().Action(shell::CCorvaneView::ID_TIME_HISTORY);
  ASSERT_NE(timeHistory, nullptr);
  ASSERT_TRUE(Click(qobject_cast<QAbstractButton*>(window->RecordToolBar()->widgetForAction(timeHistory))));
  Settle();
  ASSERT_TRUE(timeHistory->isChecked());

  const QString folder = xdg.Path("printed");
  ASSERT_TRUE(std::filesystem::create_directories(folder.toStdString()));
  const std::filesystem::path pdf = (folder + "/week.pdf").toStdString();
  std::ofstream(pdf, std::ios::binary) << "old";

  // The user presses Cancel as soon as the progress shows.
  QString seen;
  int pageSeen = 0;
  answer.When("Printing", [&](QWidget* window) {
    auto* progress = qobject_cast<QProgressDialog*>(window);
    ASSERT_NE(progress, nullptr);
    seen = progress->windowTitle() + ": " + progress->labelText();
    pageSeen = progress->value() + 1;
    ClickButton(progress, "Cancel");
  });
  files.NextPrint(QString::fromStdString(pdf.string()));
  ASSERT_TRUE(ChooseMenu(Frame(), {"File", "Print..."}));

  // "Printing: Page n of N", the report's pages far more than the one it was cancelled at.
  const QRegularExpressionMatch m = QRegularExpression("^Printing: Page (\\d+) of (\\d+)$").match(seen);
  ASSERT_TRUE(m.hasMatch()) << seen.toStdString();
  const int page = m.captured(1).toInt(), pages = m.captured(2).toInt();
  EXPECT_EQ(page, pageSeen);
  EXPECT_GT(pages, 604800 / 100) << "a week of seconds fits on fewer pages than lines";
  EXPECT_LT(page, pages);
  EXPECT_EQ(Head(pdf), "old");
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(folder.toStdString())) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"week.pdf"});
  EXPECT_TRUE(answer.Pending().isEmpty());
  EXPECT_TRUE(answer.Unexpected().isEmpty()) << answer.Unexpected().join('\n').toStdString();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "the progress window stays";
}

}  // namespace
}  // namespace acceptance
