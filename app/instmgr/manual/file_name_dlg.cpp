/*
 * Asks for a file name, checks it and has the instrument store its current data under it. The work
 * happens in accept(): the text goes through CheckName, the instrument is asked whether the name
 * exists, and then the store request is sent, both requests behind a wait window. A refusal or
 * failure returns without reaching the base class, which leaves the dialog open for another try.
 */
#include "instmgr/manual/file_name_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "comm/comm_mngr.h"
#include "instmgr/manual/behind_wait_window.h"
#include "instmgr/sheet/instrument_gates.h"
#include "platform/ui/dialog_services.h"
#include "platform/ui/qt_text.h"
#include "records/levels/level_format.h"

// A null comm falls back to the global manager, which can be null as well; accept() tests for that
// before it sends a request.
CNorvFileNameDlg::CNorvFileNameDlg(CNorvCommMngr* comm, const CString& defaultName, QWidget* parent)
    : QDialog(parent), m_pCommMngr(comm ? comm : g_pCommMngr), m_strFileName(defaultName) {
  setWindowTitle(QString("Enter %1 Data Filename").arg(Q(gates::ModelPrefix(m_pCommMngr))));
  m_edit = new QLineEdit(Q(defaultName), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter 8 character file name with optional 3 character extension.", this));
  layout->addWidget(m_edit);
  layout->addWidget(buttons);
}

int CNorvFileNameDlg::DoModal() { return exec(); }

QString CNorvFileNameDlg::CheckName(const CString& name) {
  const QString tooLong = "File name is too long, only 8 characters, plus 3 for the extension, are allowed.";
  if (name.empty()) return "Please enter a name.";
  if (name.size() >= 13) return tooLong;
  if (!IsValidNameText(name, u"_.-"))
    return "Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash "
           "('-'), and underscore ('_').";
  // The search starts at 1, so a leading dot does not begin an extension. In "RUN1.001" the dot at
  // 4 leaves 8 - 4 - 1 = 3 characters and the name passes; in "A.B.001" the first dot leaves 5 and
  // it fails.
  const size_t dot = name.find(u'.', 1);
  if (dot != CString::npos) {
    // With at most 12 characters, a 3-character extension leaves at most 8 for the name.
    if (name.size() - dot - 1 != 3) return "An extension must be 3 and only 3 characters long.";
  } else if (name.size() > 8) {
    return tooLong;
  }
  return {};
}

void CNorvFileNameDlg::accept() {
  m_strFileName = m_edit->text().toStdU16String();
  if (const QString problem = CheckName(m_strFileName); !problem.isEmpty()) {
    platform::MessageBoxText(problem);
    return;
  }
  const QString model = Q(gates::ModelPrefix(m_pCommMngr)), name = Q(m_strFileName);
  if (!m_pCommMngr) {
    platform::MessageBoxText(QString("No communication with the %1, Can't store %1 file %2.").arg(model, name));
    return;
  }
  DWORD exists = 0;
  if (instmgr::BehindWaitWindow(m_pCommMngr, this, [&] { return m_pCommMngr->QueryFileName(m_strFileName, &exists); }) &&
      exists &&
      platform::MessageBoxText(QString("The file %1 exists. Overwrite? yes/no.").arg(name), {}, platform::MB_YESNO) !=
          platform::IDYES)
    return;
  if (!instmgr::BehindWaitWindow(m_pCommMngr, this, [this] { return m_pCommMngr->StoreDataFile(m_strFileName); })) {
    platform::MessageBoxText(QString("Failed to store %1 file %2.").arg(model, name));
    return;
  }
  platform::MessageBoxText(QString("Stored file %1.").arg(name), {}, platform::MB_OK | platform::MB_ICONINFORMATION);
  // The qualified call closes the dialog with the accepted result; a plain accept() would enter
  // this override again.
  QDialog::accept();
}
