/*
 * Shows a modal alert with a header, a list of names and a second text, and provides a tree list
 * that drags a picture of a row instead of using Qt's own drag and drop. The dialog's buttons
 * close it with their own result codes, which DoModal passes on. In the list, startDrag leads to
 * OnBeginDrag, which grabs the mouse; mouse moves then shift the picture, and EndDrag gives the
 * mouse back on release or destruction. The dragging flag ties these steps together.
 */
#include "comm/file_alert_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/resources.h"
#include "platform/ui/qt_text.h"

namespace {

const platform::StringResource kFileAlertDlgStrings[] = {
    {CFileAlertDlg::IDS_APP_TITLE, "Corvane"},
    {CFileAlertDlg::IDS_OK, "OK"},
};
const platform::StringTableRegistrar kFileAlertDlgRegistrar(kFileAlertDlgStrings, std::size(kFileAlertDlgStrings));

// Id 0 means "no text": the label is still created, but stays empty.
QString ResOrEmpty(int id) { return id ? Res(id) : QString(); }

}  // namespace

CFileAlertDlg::CFileAlertDlg(QWidget* parent, const std::vector<CString>& names, int headerId, int secondId, UINT mode)
    : QDialog(parent), m_nMode(mode), m_names(names) {
  setObjectName(QStringLiteral("fileAlert"));
  setWindowTitle(ResOrEmpty(IDS_APP_TITLE));
  auto* top = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  const bool question = mode != kModeNote;
  icon->setPixmap(style()
                      ->standardIcon(question ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation)
                      .pixmap(32, 32));
  icon->setProperty("question", question);
  m_header = new QLabel(ResOrEmpty(headerId), this);
  m_header->setObjectName(QStringLiteral("header"));
  m_header->setWordWrap(true);
  head->addWidget(icon, 0, Qt::AlignTop);
  head->addWidget(m_header, 1);
  top->addLayout(head);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("names"));
  for (const CString& n : m_names) m_list->addItem(QString::fromStdU16String(n));
  top->addWidget(m_list);
  m_second = new QLabel(ResOrEmpty(secondId), this);
  m_second->setObjectName(QStringLiteral("second"));
  m_second->setWordWrap(true);
  top->addWidget(m_second);

  auto* row = new QHBoxLayout;
  row->addStretch();
  auto button = [&](const QString& text, const char* name, int result) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    row->addWidget(b);
    return b;
  };
  QPushButton* yes = button(QStringLiteral("Yes"), "yes", IDYES_);
  QPushButton* no = button(QStringLiteral("No"), "no", IDNO_);
  QPushButton* ok = button(ResOrEmpty(IDS_OK), "ok", IDOK_);
  top->addLayout(row);
  // A question offers Yes and No; anything else is a note with OK, so that every mode can be
  // answered with a button.
  const bool asks = mode == kModeQuestion;
  yes->setVisible(asks);
  no->setVisible(asks);
  ok->setVisible(!asks);
  (asks ? yes : ok)->setDefault(true);
  resize(420, 300);
}

// Escape and the close box make exec() return 0, which is none of the three button codes. For a
// question that 0 becomes IDNO_ (7), so dismissing the dialog never counts as consent; in other
// modes it becomes IDOK_ (1).
int CFileAlertDlg::DoModal() {
  const int r = exec();
  if (r == IDYES_ || r == IDNO_ || r == IDOK_) return r;
  return m_nMode == kModeQuestion ? IDNO_ : IDOK_;  // Escape, the close box
}

QString CFileAlertDlg::HeaderText() const { return m_header->text(); }
QString CFileAlertDlg::SecondText() const { return m_second->text(); }
QStringList CFileAlertDlg::Names() const {
  QStringList out;
  for (int i = 0; i < m_list->count(); ++i) out << m_list->item(i)->text();
  return out;
}

// ---- File list ----

CFileListCtrl::CFileListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setMouseTracking(true);
}

CFileListCtrl::~CFileListCtrl() { EndDrag(); }

// The base class is not called, so Qt starts no QDrag. Without a current row, -1 is passed and
// OnBeginDrag ignores it.
void CFileListCtrl::startDrag(Qt::DropActions) {
  const QModelIndex current = currentIndex();
  OnBeginDrag(current.isValid() ? current.row() : -1, viewport()->mapFromGlobal(QCursor::pos()));
}

void CFileListCtrl::OnBeginDrag(int row, const QPoint& point) {
  if (row < 0 || row >= topLevelItemCount()) return;
  m_nDragItem = row;
  // A new drag gets a new image.
  m_pDragImage.reset();
  const QRect rect = visualItemRect(topLevelItem(row));
  // The picture is a window without a parent: m_pDragImage alone owns it, and it is placed in
  // global coordinates.
  auto image = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  image->setPixmap(viewport()->grab(rect));
  image->setWindowOpacity(0.7);
  // The hot spot is the mouse position inside the row: with the row's corner at (0, 40) and the
  // mouse at (30, 46) it is (30, 6). Subtracting it on each move keeps the same spot of the
  // picture under the mouse. If no mouse position has been recorded, the drag's starting point is
  // used.
  m_ptHotSpot = m_ptLastMouse - rect.topLeft();
  if (m_ptLastMouse.isNull()) m_ptHotSpot = point - rect.topLeft();
  image->move(viewport()->mapToGlobal(point) - m_ptHotSpot);
  image->show();
  m_pDragImage = std::move(image);
  m_bDragging = true;
  grabMouse();
}

void CFileListCtrl::mouseMoveEvent(QMouseEvent* event) {
  // Stored before the base class call, because Qt may call startDrag from there, and OnBeginDrag
  // takes the hot spot from this position.
  m_ptLastMouse = event->position().toPoint();
  if (m_bDragging && m_pDragImage) {
    m_pDragImage->move(viewport()->mapToGlobal(m_ptLastMouse) - m_ptHotSpot);
    m_pDragImage->hide();
    m_pDragImage->show();
  }
  QTreeWidget::mouseMoveEvent(event);
}

void CFileListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) EndDrag();
  QTreeWidget::mouseReleaseEvent(event);
}

void CFileListCtrl::EndDrag() {
  // Makes repeated calls harmless and pairs releaseMouse with an earlier grabMouse. The picture is
  // hidden, not deleted; the next drag replaces it.
  if (!m_bDragging) return;
  m_bDragging = false;
  if (m_pDragImage) m_pDragImage->hide();
  releaseMouse();
}
