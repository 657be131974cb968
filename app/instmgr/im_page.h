// The base of the Instrument Manager's pages: a property page that knows its dialog template.
// Until a page's own window lands it shows a placeholder line.
#pragma once
#include <QString>

#include "platform/ui/property_sheet.h"

class QLabel;
class QWidget;

class CIMPage : public platform::PropertyPage {
 public:
  CIMPage(const QString& caption, int templateId);
  int TemplateId() const { return m_nTemplateId; }

 private:
  int m_nTemplateId;
};

// A centred "<caption> - not available yet" line for windows that have not landed.
QLabel* MakePlaceholderLabel(QWidget* parent, const QString& caption);
