// The "Displays" sub-page: the instrument's start-up tab and, tab by tab, which display pages
// it offers (DisplayOptions 0..2; the other elements keep the record's values).
#pragma once
#include "instmgr/preferences/pref_display_tables.h"
#include "instmgr/preferences/pref_sub_page.h"

class QComboBox;
class QListWidget;
class QListWidgetItem;

class CIMPrefDisplaysPage : public CIMPrefSubPage {
 public:
  static constexpr int IDD = 1800;
  CIMPrefDisplaysPage();

  void Update() override;
  void Collect() override;
  // A page's check changed (the list's selection change).
  void OnPageChanged(QListWidgetItem* item);

  QComboBox* StartupList() const { return m_startup; }
  QComboBox* TabList() const { return m_tab; }
  QListWidget* Pages() const { return m_pages; }
  void ChooseTab(int32_t code);

 private:
  void Show();
  void FillPages();
  void Apply(QListWidgetItem* item);

  QComboBox *m_startup, *m_tab;
  QListWidget* m_pages;
  int32_t m_startupTab = -1, m_listTab = -1;
  uint32_t m_optionMask = 0;
  int32_t m_pageMask[3] = {};
  std::span<const DisplayPageRow> m_table;
};
