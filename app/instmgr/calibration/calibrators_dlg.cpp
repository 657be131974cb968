#include "instmgr/calibration/calibrators_dlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/grid/grid_ctrl.h"
#include "controls/typed_text.h"
#include "controls/validated_edit.h"
#include "instmgr/calibration/calibration_fields.h"
#include "platform/ui/dialog_services.h"

using instmgr::calibration::Fixed2;

namespace {
constexpr int kFrameWidth = 420, kFrameHeight = 140;

// A cell's number in the user's decimal symbol; an empty cell is 0, as in the validated edit.
bool ReadCell(const QString& text, float* value) {
  double v = 0;
  if (!text.trimmed().isEmpty() && !ReadUserNumber(text, &v)) return false;
  *value = static_cast<float>(v);
  return true;
}
}

CCalibratorsDlg::CCalibratorsDlg(QWidget* parent) : QDialog(parent) { setWindowTitle("Calibrators"); }

int CCalibratorsDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CCalibratorsDlg::OnInitDialog() {
  if (m_pGrid) return;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter Calibrator Model - Serial number and calibrator level", this));
  m_pGrid = new CGridCtrl(this);
  m_pGrid->Create(QRect(7, 40, kFrameWidth, kFrameHeight), this, kGridId);
  m_pGrid->setMinimumSize(kFrameWidth, kFrameHeight);
  m_pGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pGrid->SetRowCount(5);
  m_pGrid->SetColumnCount(3);
  m_pGrid->SetFixedRowCount(1);
  const int w = kFrameWidth;
  m_pGrid->SetColumnWidth(0, (w / 6) * 4 - 10);
  m_pGrid->SetColumnWidth(1, w / 6);
  m_pGrid->SetColumnWidth(2, w / 6);
  m_pGrid->SetItemText(0, 0, "Manufacturer - Model - Serial Number");
  m_pGrid->SetItemText(0, 1, "Level");
  m_pGrid->SetItemText(0, 2, "Frequency");
  const std::uint32_t format = gridfmt::DT_RIGHT | gridfmt::DT_VCENTER | gridfmt::DT_SINGLELINE | gridfmt::DT_END_ELLIPSIS;
  for (int row = 1; row <= CCalibratorInfo::kCalibrators && m_pCalibrators; ++row) {
    const CCalibrator& c = m_pCalibrators[row - 1];
    m_pGrid->SetItemText(row, 0, QString::fromStdU16String(c.name));
    m_pGrid->SetItemText(row, 1, Fixed2(c.level));
    m_pGrid->SetItemText(row, 2, Fixed2(c.frequency));
    for (int col = 0; col < 3; ++col) m_pGrid->SetItemFormat(row, col, format);
    m_pGrid->SetItemData(row, 0, kNameLimit);
  }
  FitGridToContents();
  layout->addWidget(m_pGrid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  layout->addWidget(buttons);
}

void CCalibratorsDlg::FitGridToContents() {
  // The grid is sized before any layout has given it its size, so nothing may be shared out
  // of its height or width then: rows take the height of their text, columns the width of
  // their heading or widest value (the name column at least its usual share, room to type a
  // whole name), and the grid asks for exactly that room, without scroll bars.
  m_pGrid->AutoSizeRows();
  const int typingRoom = m_pGrid->fontMetrics().horizontalAdvance(QStringLiteral("0000.00"));
  m_pGrid->AutoSizeColumns();
  m_pGrid->SetColumnWidth(0, std::max(int(m_pGrid->GetColumnWidth(0)), (kFrameWidth / 6) * 4 - 10));
  for (int col = 1; col < 3; ++col)
    m_pGrid->SetColumnWidth(col, std::max(int(m_pGrid->GetColumnWidth(col)), typingRoom) + 8);
  const int frame = 2 * m_pGrid->frameWidth();
  m_pGrid->setMinimumSize(m_pGrid->GetVirtualWidth() + frame, m_pGrid->GetVirtualHeight() + frame);
  m_pGrid->ResetScrollBars();
}

void CCalibratorsDlg::accept() {
  if (!m_pCalibrators || !m_pGrid) return QDialog::accept();
  CCalibrator rows[CCalibratorInfo::kCalibrators];
  for (int row = 1; row <= CCalibratorInfo::kCalibrators; ++row) {
    CCalibrator& c = rows[row - 1];
    c.name = CutBetweenCharacters(OneLineName(m_pGrid->GetItemText(row, 0)), kNameLimit).toStdU16String();
    // A number that cannot be read is refused like one out of range, never taken as 0.
    const bool levelRead = ReadCell(m_pGrid->GetItemText(row, 1), &c.level);
    const bool frequencyRead = ReadCell(m_pGrid->GetItemText(row, 2), &c.frequency);
    bool error = false;
    if (!levelRead || c.level < 0.f || c.level > 200.f) {
      platform::MessageBoxText("Level must be between " + Fixed2(0.0) + " and " + Fixed2(200.0));
      error = true;
    }
    if (!frequencyRead || c.frequency < 0.f || c.frequency > 2000.f) {
      platform::MessageBoxText("Frequency must be between " + Fixed2(0.0) + " and " + Fixed2(2000.0));
      error = true;
    }
    // Nothing changes in the caller's record until every row is valid.
    if (error) return;
  }
  for (int i = 0; i < CCalibratorInfo::kCalibrators; ++i) {
    if (rows[i] == m_pCalibrators[i]) continue;
    m_pCalibrators[i] = rows[i];
    m_bChanged = TRUE;
  }
  QDialog::accept();
}
