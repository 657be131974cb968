// The "Reference Spectra" sub-page: the instrument's four 1/1- and four 1/3-octave reference
// spectra listed by name, the selected one drawn as bars, and the editor for its name and
// levels. Only the editor's OK writes into the record; the page has no collect.
#pragma once
#include <functional>

#include "instmgr/preferences/pref_sub_page.h"

class CTrevikGraph;
class QListWidget;
class QPushButton;

class CIMPrefRefSpectraPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 1801;
  CIMPrefRefSpectraPage();

  void SetOptionMask(uint32_t mask) { m_optionMask = mask; }
  bool OnSetActive() override;
  bool OnKillActive() override { return true; }
  void Update() override;

  void FillList(int position);
  void Draw(int data);
  // Edits the selected entry; `edit` stands for the editor (tests answer it): it gets the band
  // count, the values and the name, and returns true for OK with them changed.
  void OnEdit();
  std::function<bool(int bands, float* values, CString* name)> editor;

  QListWidget* List() const { return m_list; }
  CTrevikGraph* Graph() const { return m_graph; }

  // "6.3" ... "20k" (36 bands) or every third from "8.0" (12).
  static QStringList GraphLabels(int bands);

 private:
  float* Values(int data);
  CString* NameOf(int data);

  uint32_t m_optionMask = 0;
  QListWidget* m_list;
  CTrevikGraph* m_graph;
  QPushButton* m_edit;
  float m_zero12[12] = {}, m_zero36[36] = {};
};
