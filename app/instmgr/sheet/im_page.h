// The base of the Instrument Manager's pages: a property page that knows its dialog template.
// Every page first asks the sheet whether the instrument changed its mode and refuses to be
// shown when it did. The containers (Settings, Preferences) offer their working record and an
// explicit save of their setup file, which the sheet runs after it closed and before the pages
// are destroyed: nothing is saved from a destructor.
#pragma once
#include <functional>

#include <QPointer>
#include <QString>

#include "platform/ui/property_sheet.h"

class CConfig;
class CNorvCommMngr;
class CIMPropertySheet;
class QLabel;
class QWidget;

class CIMPage : public platform::PropertyPage {
 public:
  CIMPage(const QString& caption, int templateId, bool placeholder = true);
  int TemplateId() const { return m_nTemplateId; }

  // Refuses activation when the instrument reports another mode.
  bool OnSetActive() override;
  // The Instrument Manager sheet the page sits in (through an inner sheet too); null outside.
  CIMPropertySheet* IMSheet() const;

  // A container's working record (null for the other pages).
  virtual CConfig* WorkingRecord() { return nullptr; }
  // A container reads its working record from the instrument unless it did already (the
  // first of the two containers to be shown has the other read too).
  virtual void LoadInstrumentRecord() {}
  // A container takes what its sub-pages show into its working record and tells whether that
  // record holds changes not sent to the instrument (false for the other pages).
  virtual bool CollectUnsentChanges() { return false; }
  // A container's setup file, written when the sheet has closed; false with the reason.
  virtual bool SaveSetupFile(QString* /*error*/) { return true; }

  // The program's instrument-mode check (argument: asked by a page), installed by the
  // application; null removes it. Every page asks it first when it becomes active and refuses
  // the activation when it reports that the instrument changed mode.
  using ModeCheck = std::function<bool(bool fromPage)>;
  static void SetModeCheck(ModeCheck check);
  // True when the installed check reports a changed mode; false without one.
  static bool InstrumentModeChanged();

 protected:
  // While it lives the page takes no input: its controls are greyed, so a click that comes
  // while a step of the page pumps events with nothing holding the sheet (a pause between two
  // readings) is not taken and cannot run inside that step. The control that had the focus has
  // it back afterwards. The step's own windows must not be the page's children (they would be
  // greyed with it).
  class InputHeld {
   public:
    explicit InputHeld(CIMPage* page);
    ~InputHeld();
    InputHeld(const InputHeld&) = delete;
    InputHeld& operator=(const InputHeld&) = delete;

   private:
    CIMPage* page_;
    QPointer<QWidget> focus_;
    bool wasEnabled_;
  };

  // After a failed request of a polling page: whether the link is gone - its test fails and no
  // other request held it. The facade spares the network and USB links, and nothing else
  // watches them then (the keep-alive does not watch the network link; on USB the failed
  // request stopped it, and a device removal seen during a request is let go), so the loss of
  // those is reported to the sheet here; on the other links the facade already did.
  bool LinkFoundGone(CNorvCommMngr* comm);

 private:
  int m_nTemplateId;
};

// A centred "<caption> - not available yet" line for windows that have not landed.
QLabel* MakePlaceholderLabel(QWidget* parent, const QString& caption);
