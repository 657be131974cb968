// The base of the settings sub-pages: the working record and the container, set before the
// page is added; an update pass (record to page), a show pass (page to controls) and a
// collect pass (controls to record, writing only what differs and raising Modified). Every
// pass does nothing until the page was first shown (its controls hold nothing before) or
// without a record, so the container's passes skip pages never shown.
#pragma once
#include "config/config_settings.h"
#include "instmgr/sheet/im_page.h"

class CIMSettingsPage;

class CIMSettingsSubPage : public CIMPage {
 public:
  CIMSettingsSubPage(const QString& caption, int templateId, bool placeholder = false);

  void Attach(CConfigSettings* record, CIMSettingsPage* container) {
    m_pRecord = record;
    m_pContainer = container;
  }
  // The page's controls exist and a record is set.
  bool Ready() const { return m_bCreated && m_pRecord; }

  virtual void UpdatePage() {}
  virtual void ShowPage() {}
  virtual void CollectPage() {}
  // What an activation shows (after the mode check and the first-time set-up).
  virtual void Activate() {
    UpdatePage();
    ShowPage();
  }

  // The first activation builds the controls' contents (OnInitDialog); every activation
  // refuses on a mode change, else updates and shows.
  bool OnSetActive() override;
  bool OnKillActive() override;

  CConfigSettings* m_pRecord = nullptr;
  CIMSettingsPage* m_pContainer = nullptr;

 protected:
  virtual void OnInitDialog() {}
  // Writes a field of the record only when the value differs, and then raises Modified.
  template <class T, class V>
  bool Write(T& field, const V& value) {
    if (!m_pRecord || field == static_cast<T>(value)) return false;
    field = static_cast<T>(value);
    m_pRecord->Modified = 1;
    return true;
  }
  bool m_bCreated = false;
};

// Small control helpers the sub-pages share: a check without its click signal, a list
// position chosen without its change signal (-1 for a position it lacks), and an edit with its
// unit label.
class QAbstractButton;
class QComboBox;
class QHBoxLayout;
void SetCheckedQuietly(QAbstractButton* button, bool on);
void SelectQuietly(QComboBox* list, int position);
QHBoxLayout* WithUnit(QWidget* edit, const char* unit, QWidget* parent);

// A sub-page whose window has not landed yet.
class CIMSettingsPlaceholderPage : public CIMSettingsSubPage {
 public:
  explicit CIMSettingsPlaceholderPage(const QString& caption) : CIMSettingsSubPage(caption, 0, true) {}
};
