// The session log: a tree with one root ("Session Log"), one node per instrument session
// (titled by the connect flow: the model's first three characters, " - " and the serial
// text) and under it the time-stamped events of that session. The main frame owns one and
// shows it in a dock; any part of the program appends an entry by string id.
#pragma once
#include <ctime>
#include <functional>

#include <QWidget>

#include "platform/text.h"
#include "platform/types.h"

class QTreeWidget;
class QTreeWidgetItem;

class CSessionLogDlg : public QWidget {
 public:
  static constexpr int kIDD = 298;
  static constexpr int kIdsSessionLog = 1202;

  explicit CSessionLogDlg(QWidget* parent = nullptr);

  // Appends the text of the string id, stamped with the local time, to the current session.
  // FALSE before the first connection (no session title) and for an id without text.
  BOOL AddLogEntry(UINT stringId);

  // Title of the current session; empty until the first connection.
  CString m_strSessionTitle;
  BOOL m_bInitialised = FALSE;

  QTreeWidget* Tree() const { return m_tree; }
  // The clock of the time stamps (tests set a fixed one).
  std::function<time_t()> m_now = [] { return std::time(nullptr); };

 private:
  QTreeWidget* m_tree;
  QTreeWidgetItem* m_root = nullptr;
};
