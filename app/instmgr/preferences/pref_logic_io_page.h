// The "Other" sub-page: the instrument's logic input and output and the heater of the outdoor
// preamplifier (shown only when the instrument reports that preamplifier, identity 11).
#pragma once
#include "instmgr/preferences/pref_sub_page.h"

class QComboBox;
class QWidget;

class CIMPrefLogicIoPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 106;
  static constexpr int kOutdoorPreamp = 11;
  CIMPrefLogicIoPage();

  void SetOptionMask(uint32_t mask) { m_optionMask = mask; }
  void Update() override;
  void Collect() override;

  QComboBox* LogicInList() const { return m_in; }
  QComboBox* LogicOutList() const { return m_out; }
  QComboBox* HeaterList() const { return m_heater; }
  QWidget* HeaterGroup() const { return m_heaterGroup; }

 private:
  void Show();

  uint32_t m_optionMask = 0;
  QComboBox *m_in, *m_out, *m_heater;
  QWidget* m_heaterGroup;
  int32_t m_nIn = 0, m_nOut = 0, m_nHeater = 1;
};
