// The window of one record document: a sub-window holding the report view, a record toolbar
// whose buttons follow the shown record's type and content (rebuilt at every activation), and
// right of it the owner-drawn record combo in a fixed 9-point face.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QIcon>
#include <QMdiSubWindow>

#include "platform/ui/command_registry.h"
#include "records/record/record_list.h"

class QAction;
class QMainWindow;
class QToolBar;
namespace controls { class CODCombo; }

namespace shell {

class CCorvaneView;

// The record toolbars' images: the button's letters on a plain tile, in the colour `ink`.
QIcon LetterIcon(const QString& letters, const QColor& ink);
// Gives a toolbar's command its letters, in the button text colour of the toolbar's palette: a
// dark desktop's buttons are dark, and black letters vanish on them. The letters follow the
// palette when the desktop changes it while the window is open.
void SetLetterIcon(QToolBar* bar, QAction* action, const QString& letters);

class CChildFrame;

// Makes the record window of an archive that is still loading, while the GUI thread only
// waits: the frame with its view, toolbars and combo, polished, and what every record window
// shows (the tool bar's letter icons, the font they are drawn in, the title-bar icons). It
// shows no records until SetRecordList gives it the loaded ones.
std::unique_ptr<CChildFrame> PrepareRecordWindow();

class CChildFrame : public QMdiSubWindow {
 public:
  static constexpr int kBitmapSoundLevel = 390, kBitmapRt60 = 391, kBitmapFft = 398;

  // The frame reads the records of `list` (the document's; not owned; null: none yet).
  explicit CChildFrame(const CRecordList* list, QWidget* parent = nullptr);
  // The records the frame shows from now on: the view, the combo and the toolbar follow them.
  void SetRecordList(const CRecordList* list);

  CCorvaneView* View() const { return view_; }
  controls::CODCombo* Combo() const { return combo_; }
  QToolBar* RecordToolBar() const { return toolbar_; }
  platform::CommandRegistry& Commands() { return commands_; }

  // The command ids on the toolbar now (0 for a separator).
  std::vector<int> ToolBarButtons() const;
  // Chooses the buttons for the shown record and puts them on the toolbar.
  void RebuildToolBar();
  // Refills the combo from the records and selects the shown one.
  void FillRecordCombo();

  // The buttons of a record, in order (0 stands for the single separator).
  static std::vector<int> ButtonsFor(const CNorvRecord* record, int instrumentFamily);
  // "%3d) %12.12s" of number and name, then "  Start: %d %b %Y %H:%M:%S" of the start time.
  static QString ComboText(const CNorvRecord& record);

 private:
  const CRecordList* list_;
  QMainWindow* inner_;
  QToolBar* toolbar_;
  QToolBar* comboBar_;
  controls::CODCombo* combo_;
  CCorvaneView* view_;
  platform::CommandRegistry commands_;
};

}  // namespace shell
