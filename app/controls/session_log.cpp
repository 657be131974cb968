/*
 * Logs program events in a tree, grouped by instrument session. The constructor builds the tree
 * and its root; AddLogEntry then finds or makes the session's node by its title and hangs the
 * stamped text below it. The title is set from outside through m_strSessionTitle and must be there
 * before an entry is accepted. The clock in m_now can be replaced as well, and both are read
 * afresh on every call.
 */
#include "controls/session_log.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/resources.h"
#include "platform/time.h"
#include "platform/ui/qt_text.h"

namespace {

const platform::StringResource kSessionLogStrings[] = {{CSessionLogDlg::kIdsSessionLog, "Session Log"}};
const platform::StringTableRegistrar kSessionLogRegistrar(kSessionLogStrings, std::size(kSessionLogStrings));

// The tree's three images: root, session, entry.
QIcon Image(int which) {
  QStyle* style = QApplication::style();
  switch (which) {
    case 0: return style->standardIcon(QStyle::SP_DirHomeIcon);
    case 1: return style->standardIcon(QStyle::SP_ComputerIcon);
    default: return style->standardIcon(QStyle::SP_FileIcon);
  }
}

}  // namespace

CSessionLogDlg::CSessionLogDlg(QWidget* parent) : QWidget(parent), m_tree(new QTreeWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  // The tree fills the window less 5 pixels on each side.
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(m_tree);
  m_tree->setHeaderHidden(true);
  m_tree->setIconSize(QSize(16, 16));
  m_root = new QTreeWidgetItem(m_tree, QStringList{Q(platform::LoadResString(kIdsSessionLog))});
  m_root->setIcon(0, Image(0));
  m_bInitialised = TRUE;
}

BOOL CSessionLogDlg::AddLogEntry(UINT stringId) {
  if (m_strSessionTitle.empty() || !m_root) return FALSE;
  const QString title = Q(m_strSessionTitle);
  QTreeWidgetItem* session = nullptr;
  // The title is the key: coming back to an earlier title continues that node instead of opening a
  // second one.
  for (int i = 0; i < m_root->childCount() && !session; ++i)
    if (m_root->child(i)->text(0) == title) session = m_root->child(i);
  if (!session) {
    session = new QTreeWidgetItem(m_root, QStringList{title});
    session->setIcon(0, Image(1));
  }
  CString text = platform::LoadResString(static_cast<int>(stringId));
  if (text.empty()) return FALSE;
  // The format's leading blank parts the text from the stamp, as the two are joined directly
  // below.
  QString stamp = QString::fromStdString(platform::FormatTime(m_now(), " %d %b %Y %H:%M:%S", false));
  auto* entry = new QTreeWidgetItem(session, QStringList{Q(text) + stamp});
  entry->setIcon(0, Image(3));
  m_root->setExpanded(true);
  session->setExpanded(true);
  return TRUE;
}
