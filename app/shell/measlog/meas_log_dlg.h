// "Measurement Log": the log entries of one record in a grid (type, cause, time, and a
// speaker for each voice annotation and sound recording), playing a recording with the
// desktop's player, saving one or all of them as WAV files. The amplify switch lives in
// "RecordDefaults"/"Amplify SR".
#pragma once
#include <functional>
#include <vector>

#include <QDialog>
#include <QList>
#include <QPixmap>

#include "controls/grid/grid_ctrl.h"

class CNorvRecord;
class CRunRecord;
class QCheckBox;

namespace shell {

class CNorvMeasLogDlg : public QDialog, public CGridListener {
  Q_OBJECT

 public:
  static constexpr int IDD = 1799, IDC_GRID = 123, IDC_AMPLIFY = 1882;
  enum : int { ID_PLAY = 124, ID_SAVE_ONE = 125, ID_SAVE_ALL = 126 };
  static constexpr int IDS_RECORDINGS_INCOMPLETE = 434;
  // Images of the first column.
  enum : int { kImageSpeaker = 0, kImageFileAvg = 1, kImageMissing = 2, kImagePlaying = 6 };
  static constexpr COLORREF kPlayingBackground = GridRGB(144, 238, 144);

  // `record` is the document's (not owned); null shows an empty dialog.
  explicit CNorvMeasLogDlg(CNorvRecord* record, QWidget* parent = nullptr);
  // Writes the amplify switch back to the profile.
  ~CNorvMeasLogDlg() override;

  static QString GetEventTypeText(int kind);
  static QString GetEventDetailText(const CNorvRecord& record, int kind, int cause, int value);

  int DoModal() { return exec(); }
  CGridCtrl* Grid() const { return m_pGrid; }
  QCheckBox* AmplifyBox() const { return m_amplifyBox; }
  bool Amplify() const { return m_bAmplify; }

  // Commands (also from the context menu): play, save the last clicked entry's recording, and
  // save all recordings.
  void OnPlay();
  void OnSaveOne();
  void OnSaveAll();
  // What a click on the first column does: the cell shows the playing image while the player
  // is started.
  void PlayRow(int row, bool fromClick);
  // The last clicked log entry (-1 none).
  int LastClickedEntry() const { return m_nLastEntry; }

  // Shows the context menu of (command id, text) at a global position and answers the chosen
  // command, 0 for none. Tests answer it.
  std::function<int(const std::vector<std::pair<int, QString>>&, QPoint)> m_trackMenu;

  int OnGridNotify(const GridNotifyInfo& info) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateGrid();
  void FillGrid();
  void SizeColumns();
  // The log entry of a grid row; null for the heading row and surplus rows.
  const CRunRecord* EntryOfRow(int row) const;
  bool RowHasRecording(int row) const;
  void SaveEntry(int entry, const QString& path);
  QString StartFolder() const;

  CNorvRecord* m_pRecord;
  CGridCtrl* m_pGrid = nullptr;
  QCheckBox* m_amplifyBox = nullptr;
  QList<QPixmap> m_images;
  int m_nLastEntry = -1;
  bool m_bAmplify = false;
};

}  // namespace shell

namespace shell {
// Runs the dialog for a record modally and answers its amplify switch (what the main frame's
// View > Meas. Log does).
int RunMeasLogDialog(CNorvRecord* record, QWidget* parent);
}  // namespace shell
