// The Preferences page's work without its window: the working preferences record, the stored
// preference sets of the instrument family, choosing a set (with the link-safety rules: baud
// rate, option mask, stop and reset, port modes), saving, deleting and uploading. Questions
// and reports go through the dialog services; the page (preferences_page.*) shows the list and
// the sub-pages.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "comm/comm_mngr.h"
#include "config/config_preferences.h"

class QWidget;

class PreferencesContainer {
 public:
  // Loads the family's preference file from `folder` (the common data folder when empty) and,
  // once per family, takes over the named sets of the older file in `oldFolder`.
  explicit PreferencesContainer(int family, std::filesystem::path folder = {}, std::filesystem::path oldFolder = {});

  CConfigPreferences& Working() { return m_working; }
  CConfigArray& Array() { return m_array; }
  int32_t CurrentId() const { return m_currentId; }
  bool InstrumentLoaded() const { return m_loaded; }
  const std::filesystem::path& FilePath() const { return m_path; }

  // Reads the working record from the instrument; it becomes "<Instrument Settings>" (id 1).
  // A failed read keeps the stored id-1 record as it was.
  void LoadInstrumentPreferences(QWidget* parent = nullptr);

  // The list: every stored set in array order (name, id). The set of the current id is the
  // selection (the first when none matched) and, unless it is id 1, becomes the working record.
  struct Entry {
    CString name;
    int32_t id;
  };
  std::vector<Entry> FillPreferenceList(int* selection);

  // Choosing the set with this id (-1: none selected). `saveFirst` runs the page's Save on
  // behalf of the unsaved-changes question; it returns false when the user cancelled it.
  void Choose(int32_t id, const std::function<bool()>& saveFirst);
  // Warns once when the chosen set's user mask would change the option pages.
  void CheckOptionMaskChange(const CConfigPreferences& chosen);

  // Stores the working record under `name` (the save dialog's answer): an existing set of that
  // name is replaced and moves to the end under its old id.
  void Save(const CString& name, bool fromPrompt);
  // Deletes the current set after asking; false when nothing was deleted.
  bool Delete();
  // Sends the working record when it keeps the link in use alive; tells the user otherwise.
  bool Upload(QWidget* parent = nullptr);
  // Whether the record keeps the current link: USB and the network link always; otherwise the
  // record's port mode must be that of the link (TAPI counts as the modem).
  static bool CheckConnection(const CConfigPreferences& record, enumConnectMode type);

  // Writes the preference file (under a temporary name); false with the reason on failure.
  bool StoreFile(CString* error = nullptr);

  // The sub-pages' collect pass, run before Save and Upload.
  std::function<void()> collectSubPages;

 private:
  CConfigPreferences m_working;
  CConfigArray m_array{CConfig::kPreferences};
  std::filesystem::path m_path;
  int32_t m_currentId = 1;
  bool m_loaded = false;
};
