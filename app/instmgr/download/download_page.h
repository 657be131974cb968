// The Download page: the instrument's files in a list, downloaded into a record document, and
// deleted from the instrument on request once they are downloaded and translated. The work
// itself is comm::DownloadEngine; this page holds the controls and the progress windows.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "comm/download_engine.h"
#include "instmgr/sheet/im_page.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class CIMDownloadPage : public CIMPage {
 public:
  static constexpr int IDD = 1680;
  static constexpr int kColName = 0, kColSize = 1, kColDate = 2;

  // `host`: the program state and documents the download needs (null: nothing is listed).
  explicit CIMDownloadPage(comm::DownloadHost* host = nullptr);
  ~CIMDownloadPage() override;

  // Activation: refused when the instrument's mode changed; else the list is read again.
  bool OnSetActive() override;
  void OnRefresh();
  void OnDownloadFiles();
  void OnSelectAll();
  void OnShowAllFiles();

  QTreeWidget* List() const { return m_list; }
  QPushButton* SelectAllButton() const { return m_selectAll; }
  QPushButton* DownloadButton() const { return m_download; }
  QCheckBox* ShowAllBox() const { return m_showAll; }
  QCheckBox* GeneralInfoBox() const { return m_generalInfo; }
  QCheckBox* SaveContainerBox() const { return m_saveContainer; }
  comm::DownloadEngine& Engine() { return m_engine; }

  // The file alert question of the delete step (tests answer it); IDYES or IDNO.
  std::function<int(const std::vector<CString>& names)> m_askDeleteNamed;

 private:
  void RefreshFileList();
  void FillFileList();
  void ResetSelectAll();
  std::vector<int> SelectedEntries() const;

  comm::DownloadHost* m_host;
  comm::DownloadEngine m_engine;
  bool m_bAllSelected = false;
  QTreeWidget* m_list = nullptr;
  QPushButton* m_selectAll = nullptr;
  QPushButton* m_refresh = nullptr;
  QPushButton* m_download = nullptr;
  QCheckBox* m_generalInfo = nullptr;
  QCheckBox* m_prefixSerial = nullptr;
  QCheckBox* m_showAll = nullptr;
  QCheckBox* m_useZModem = nullptr;
  QCheckBox* m_saveContainer = nullptr;
};
