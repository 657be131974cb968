// The base of the Instrument Manager's pages: a property page that knows its dialog template.
// Until a page's own window lands it shows a placeholder line.
#pragma once
#include <functional>

#include <QString>

#include "platform/ui/property_sheet.h"

class QLabel;
class QWidget;

class CIMPage : public platform::PropertyPage {
 public:
  CIMPage(const QString& caption, int templateId);
  int TemplateId() const { return m_nTemplateId; }

  // The program's instrument-mode check (argument: asked by a page), installed by the
  // application; null removes it. Every page asks it first when it becomes active and refuses
  // the activation when it reports that the instrument changed mode.
  using ModeCheck = std::function<bool(bool fromPage)>;
  static void SetModeCheck(ModeCheck check);
  // True when the installed check reports a changed mode; false without one.
  static bool InstrumentModeChanged();

 private:
  int m_nTemplateId;
};

// A centred "<caption> - not available yet" line for windows that have not landed.
QLabel* MakePlaceholderLabel(QWidget* parent, const QString& caption);
