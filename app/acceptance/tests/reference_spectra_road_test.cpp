// The reference spectra a user types are the ones the instrument keeps and the program shows
// again, through the program's start-up against instrument-sim over RS-232, in the C and the
// German locale: on the System page's "Reference Spectra" sub-page a 1/1-octave and a
// 1/3-octave spectrum get a name (outside ASCII too) and levels with decimals in the user's
// decimal symbol, negative ones and the editor's two limits; a level beyond a limit, an empty
// level and a name too long are refused with their messages and nothing typed is lost. Upload
// Preferences puts the levels as float32 and the names in the instrument's 8-bit character set
// where the preferences block keeps them; the next start of the program reads them back into the
// list, the graph and the editor to their shown digits. A preference set saved under a name
// carries them: chosen from the stored preferences, the page shows them and the upload sends
// them to an instrument that held others meanwhile. Every expected value is worked out here from
// what was typed.
#include <cstring>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QTest>

#include "comm/comm_mngr.h"
#include "config/edit_spectrum_dlg.h"
#include "controls/chart_window.h"
#include "controls/grid/grid_ctrl.h"
#include "harness/read_back.h"
#include "instmgr/preferences/pref_ref_spectra_page.h"
#include "instmgr/preferences/preferences_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

// Where the instrument's preferences block keeps the spectra and their names: each entry is its
// value followed by 8 bytes of the instrument's own.
constexpr int kRefBlockSize = 6652;
constexpr int kOctaveLevelsAt = 264, kOctaveLevelsStride = 48 + 8;
constexpr int kThirdLevelsAt = 488, kThirdLevelsStride = 144 + 8;
constexpr int kOctaveNameAt = 3280, kThirdNameAt = 4336, kRefNameStride = 256 + 8;

// One spectrum as the user types it.
struct TypedSpectrum {
  int row;      // its entry in the page's list ("1/1 Octave", four names, "1/3 Octave", four names)
  int element;  // 0..3 within its kind
  int bands;    // 12 or 36
  QString name;
  QByteArray instrumentName;    // the name in the instrument's character set, byte by byte
  std::vector<int> hundredths;  // each band's level in hundredths of a dB
};

// A level as the user types it: whole numbers without decimals, others with two, in the
// user's decimal symbol.
QString TypedLevel(int h, bool comma) {
  const int a = h < 0 ? -h : h;
  QString text = (h < 0 ? "-" : "") + QString::number(a / 100);
  if (a % 100) text += (comma ? "," : ".") + QString::number(a % 100).rightJustified(2, '0');
  return text;
}

// The level as the program shows it: one decimal (no typed level sits on a tie of the rounding).
QString ShownLevel(int h, bool comma) {
  const int a = h < 0 ? -h : h;
  const int tenths = (a + 5) / 10;
  return (h < 0 && tenths ? "-" : "") + QString::number(tenths / 10) + (comma ? "," : ".") +
         QString::number(tenths % 10);
}

// What the instrument keeps of a typed level: the float32 nearest to it.
float KeptLevel(int h) { return static_cast<float>(static_cast<double>(h) / 100.0); }

TypedSpectrum OctaveSpectrum() {
  // Element 1 of the 1/1-octave spectra: "2" in the list. The name is 12 characters, the most
  // the editor takes; "é" is 0xE9 (Latin-1), "Ω" 0x8D and "≤" 0x8F in the instrument's set.
  TypedSpectrum s{2, 1, 12, QString::fromUtf8("Hall\u00e9 \u03a9\u2264 123"),
                  QByteArray("\x48\x61\x6C\x6C\xE9\x20\x8D\x8F\x20\x31\x32\x33", 12), {}};
  // The lowest and the highest level the editor allows, negative levels, whole numbers.
  s.hundredths = {-99990, -4567, -321, 0, 1234, 2006, 3150, 4789, 6000, 8551, 9999, 36900};
  return s;
}

TypedSpectrum ThirdOctaveSpectrum() {
  // Element 2 of the 1/3-octave spectra: "3" in the list. "ß" is 0xDF, "–" (en dash) 0x96.
  TypedSpectrum s{8, 2, 36, QString::fromUtf8("Stra\u00dfe\u2013Nacht"),
                  QByteArray("\x53\x74\x72\x61\xDF\x65\x96\x4E\x61\x63\x68\x74", 12), {}};
  for (int k = 0; k < 36; ++k) {
    int h = -3456 + 397 * k;  // -34.56 dB rising to 104.39 dB
    if ((h < 0 ? -h : h) % 10 == 5) ++h;  // off the rounding's ties
    s.hundredths.push_back(h);
  }
  return s;
}

QStringList ListTexts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; list && i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The list as the instrument's factory state has it, with `edited` in their rows.
QStringList ExpectedList(const std::vector<TypedSpectrum>& edited) {
  QStringList list = {"1/1 Octave", "1", "2", "3", "4", "1/3 Octave", "1", "2", "3", "4"};
  for (const TypedSpectrum& s : edited) list[s.row] = s.name;
  return list;
}

// Selects the list's row with a click, as a user does.
bool ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  if (!item) return false;
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  return list->currentRow() == row;
}

// Types `text` into the level cell of `row` as a user does: the first level cell clicked once,
// the cell reached from there with Ctrl+Home and the arrow keys, F2, the text over the old one,
// Return.
bool TypeLevelCell(CGridCtrl* grid, int row, const QString& text) {
  grid->setFocus();
  if (!grid->GetFocusCell().IsValid()) {
    GridRect first;
    if (!grid->GetCellRect(1, 1, first)) return false;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint((first.left + first.right) / 2, (first.top + first.bottom) / 2));
  }
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  for (int r = 1; r < row; ++r) QTest::keyClick(grid, Qt::Key_Down);
  if (grid->GetFocusCell() != CCellID(row, 1)) return false;
  QTest::keyClick(grid, Qt::Key_F2);
  QLineEdit* editor = grid->GetInPlaceEdit();
  if (!editor) return false;
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  return grid->GetItemText(row, 1) == text;
}

// Types a name into the field as a user does, also the characters a keyboard gives as text
// alone (no key of their own): all selected, deleted, then key by key.
bool TypeName(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  return edit->text() == text;
}

// The editor's level cells as it shows them.
QStringList LevelCells(CGridCtrl* grid) {
  QStringList out;
  for (int r = 1; r < grid->GetRowCount(); ++r) out << grid->GetItemText(r, 1);
  return out;
}

// A window still open after the handler is done would wait for a user forever.
void CancelIfStillOpen(QWidget* dialog) {
  if (!dialog->isVisible()) return;
  ADD_FAILURE() << "\"" << dialog->windowTitle().toStdString() << "\" is still open";
  if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
}

class ReferenceSpectraRoad : public ZoneLocaleExportFixture {
 protected:
  // The shown "Reference Spectra" sub-page of the System page.
  static CIMPrefRefSpectraPage* SpectraPage(CIMPropertySheet* sheet) {
    QWidget* system = ShowPage(sheet, "System");
    return system ? dynamic_cast<CIMPrefRefSpectraPage*>(ShowSubPage(system, "Reference Spectra")) : nullptr;
  }

  // Opens the editor on `s`'s entry and types its name and levels; levels beyond the limits,
  // an empty level and a name one character too long are refused on the way, each with its
  // message, and the editor then still holds everything typed.
  void TypeSpectrum(CIMPrefRefSpectraPage* page, const TypedSpectrum& s) {
    SCOPED_TRACE(s.name.toStdString());
    const bool comma = Comma();
    QStringList refusals;
    answer.When(
        "Not all values are in the range",
        [&](QWidget* box) {
          refusals << MessageText(box);
          ClickButton(box, "OK");
        },
        3);
    answer.When("Name cannot be empty", [&](QWidget* box) {
      refusals << MessageText(box);
      ClickButton(box, "OK");
    });
    bool edited = false;
    answer.When("Edit Reference Spectrum", [&](QWidget* window) {
      auto* dlg = dynamic_cast<CEditSpectrumDlg*>(window);
      ASSERT_NE(dlg, nullptr);
      CGridCtrl* grid = dlg->Grid();
      ASSERT_EQ(grid->GetRowCount(), s.bands + 1);
      EXPECT_EQ(grid->GetItemText(0, 0), "Frequency (Hz)");
      EXPECT_EQ(grid->GetItemText(0, 1), "Level (dB)");
      EXPECT_EQ(grid->GetItemText(1, 0), s.bands == 12 ? "8.0" : "6.3");
      EXPECT_EQ(grid->GetItemText(s.bands, 0), s.bands == 12 ? "16000" : "20000");
      // The factory's name and 0 dB in every band, in the user's decimal symbol.
      EXPECT_EQ(dlg->NameEdit()->text(), QString::number(s.element + 1));
      EXPECT_EQ(LevelCells(grid), QStringList(s.bands, QString(comma ? "0,0" : "0.0")));

      QStringList typed;
      for (int k = 0; k < s.bands; ++k) {
        typed << TypedLevel(s.hundredths[size_t(k)], comma);
        EXPECT_TRUE(TypeLevelCell(grid, k + 1, typed.back())) << "band " << k + 1;
      }
      EXPECT_TRUE(TypeName(dlg->NameEdit(), s.name));
      // Just beyond each limit, and nothing at all: refused, and the editor keeps what was typed.
      const int last = s.bands;
      for (const QString& beyond : {comma ? QString("369,05") : QString("369.05"),
                                    comma ? QString("-999,95") : QString("-999.95"), QString()}) {
        const qsizetype before = refusals.size();
        EXPECT_TRUE(TypeLevelCell(grid, last, beyond));
        ClickButton(dlg, "OK");
        EXPECT_TRUE(WaitFor([&] { return refusals.size() > before; }, 5000)) << "no message for \"" << beyond.toStdString() << "\"";
        EXPECT_TRUE(dlg->isVisible()) << "\"" << beyond.toStdString() << "\" closed the editor";
        QStringList expected = typed;
        expected[last - 1] = beyond;
        EXPECT_EQ(LevelCells(grid), expected) << "after \"" << beyond.toStdString() << "\"";
        EXPECT_EQ(dlg->NameEdit()->text(), s.name);
        EXPECT_TRUE(TypeLevelCell(grid, last, typed[last - 1]));
      }
      // A name of 13 characters: refused, and the name and levels stay.
      const qsizetype before = refusals.size();
      EXPECT_TRUE(TypeName(dlg->NameEdit(), s.name + "X"));
      ClickButton(dlg, "OK");
      EXPECT_TRUE(WaitFor([&] { return refusals.size() > before; }, 5000)) << "no message for a 13-character name";
      EXPECT_TRUE(dlg->isVisible());
      EXPECT_EQ(dlg->NameEdit()->text(), s.name + "X");
      EXPECT_EQ(LevelCells(grid), typed);
      EXPECT_TRUE(TypeName(dlg->NameEdit(), s.name));
      ClickButton(dlg, "OK");
      edited = !dlg->isVisible();
      CancelIfStillOpen(dlg);
    });
    ASSERT_TRUE(ClickRow(page->List(), s.row));
    ASSERT_TRUE(ClickButton(page, "Edit"));
    ASSERT_TRUE(WaitFor([&] { return edited; }, 60000)) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(refusals, QStringList({"Not all values are in the range [-999.9...369.0]",
                                     "Not all values are in the range [-999.9...369.0]",
                                     "Not all values are in the range [-999.9...369.0]",
                                     "Name cannot be empty and must contain fewer than 13 characters"}));
  }

  // What the page shows of `s`: its name in the list, its levels in the graph, and both in the
  // editor (left with Cancel) to their shown digits.
  void ExpectShown(CIMPrefRefSpectraPage* page, const TypedSpectrum& s, const char* when) {
    SCOPED_TRACE(std::string(when) + ": " + s.name.toStdString());
    ASSERT_TRUE(ClickRow(page->List(), s.row));
    EXPECT_EQ(page->List()->item(s.row)->text(), s.name);
    const std::vector<float>& graph = page->Graph()->m_fValues;
    ASSERT_EQ(graph.size(), size_t(s.bands));
    for (int k = 0; k < s.bands; ++k) EXPECT_EQ(graph[size_t(k)], KeptLevel(s.hundredths[size_t(k)])) << "graph band " << k + 1;
    QString name;
    QStringList cells;
    bool opened = false;
    answer.When("Edit Reference Spectrum", [&](QWidget* window) {
      auto* dlg = dynamic_cast<CEditSpectrumDlg*>(window);
      opened = dlg != nullptr;
      if (dlg) {
        name = dlg->NameEdit()->text();
        cells = LevelCells(dlg->Grid());
      }
      ClickButton(window, "Cancel");
    });
    ASSERT_TRUE(ClickButton(page, "Edit"));
    ASSERT_TRUE(WaitFor([&] { return opened; }, 20000)) << answer.Seen().join('\n').toStdString();
    QStringList shown;
    for (int h : s.hundredths) shown << ShownLevel(h, Comma());
    EXPECT_EQ(name, s.name);
    EXPECT_EQ(cells, shown);
  }

  // The instrument's preferences block as it keeps it now, read over the link.
  static QByteArray InstrumentBlock() {
    QByteArray block(kRefBlockSize, '\1');
    if (!g_pCommMngr || !g_pCommMngr->GetPreferencesBlock(reinterpret_cast<BYTE*>(block.data()))) {
      ADD_FAILURE() << "the instrument's preferences block could not be read";
      return {};
    }
    return block;
  }

  // The block holds `s` (or, with `factory`, the factory's name and 0 dB in its place).
  static void ExpectKept(const QByteArray& block, const TypedSpectrum& s, bool factory, const char* when) {
    SCOPED_TRACE(std::string(when) + ": " + s.name.toStdString());
    ASSERT_EQ(block.size(), kRefBlockSize);
    const int levels = s.bands == 12 ? kOctaveLevelsAt + kOctaveLevelsStride * s.element
                                     : kThirdLevelsAt + kThirdLevelsStride * s.element;
    for (int k = 0; k < s.bands; ++k) {
      const float want = factory ? 0.0f : KeptLevel(s.hundredths[size_t(k)]);
      uint32_t wantBits = 0, gotBits = 0;
      std::memcpy(&wantBits, &want, 4);
      const auto* p = reinterpret_cast<const unsigned char*>(block.constData()) + levels + 4 * k;
      gotBits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      EXPECT_EQ(gotBits, wantBits) << "band " << k + 1 << " at byte " << levels + 4 * k;
    }
    const int name = (s.bands == 12 ? kOctaveNameAt : kThirdNameAt) + kRefNameStride * s.element;
    const QByteArray want = (factory ? QByteArray::number(s.element + 1) : s.instrumentName) + QByteArray(1, '\0');
    EXPECT_EQ(block.mid(name, want.size()).toHex(' ').toStdString(), want.toHex(' ').toStdString()) << "name at byte " << name;
  }

  // Upload Preferences on the System page, its message answered.
  void Upload(CIMPropertySheet* sheet) {
    answer.Answer("Preference data entered into", "OK");
    QWidget* system = ShowPage(sheet, "System");
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(ClickButton(system, "Upload Preferences"));
    ASSERT_TRUE(WaitFor([&] { return answer.Pending().isEmpty(); }, 30000)) << answer.Seen().join('\n').toStdString();
  }
};

TEST_P(ReferenceSpectraRoad, TypedSpectraReachTheInstrumentAndComeBackAsTyped) {
  const std::vector<TypedSpectrum> typed = {OctaveSpectrum(), ThirdOctaveSpectrum()};
  const QString savedName = "RefSpectra1";
  // Choosing another stored set after changes: they were saved (or are left on purpose).
  answer.Always("Any unsaved changes will be lost", "No");
  answer.Always("The stored preferences connection type differs", "OK");
  answer.Always("The baud rate stored in the saved preference", "Yes");
  // The defaults change the microphone correction, which resets the instrument's data.
  answer.Always("There is unsaved data in the", "OK");

  // ---- First run: typed, sent, kept by the instrument, saved under a name ----
  StartSerialSimulator();
  StartProgram();
  ConnectRs232([&](CIMPropertySheet* sheet) {
    CIMPrefRefSpectraPage* page = SpectraPage(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ListTexts(page->List()), ExpectedList({}));
    for (const TypedSpectrum& s : typed) TypeSpectrum(page, s);
    // The list names them at once, in their own rows; the graph draws the last one edited.
    EXPECT_EQ(ListTexts(page->List()), ExpectedList(typed));
    for (const TypedSpectrum& s : typed) ExpectShown(page, s, "typed");

    Upload(sheet);
    const QByteArray block = InstrumentBlock();
    for (const TypedSpectrum& s : typed) ExpectKept(block, s, false, "uploaded");
    // The spectra beside them are as they were.
    ExpectKept(block, TypedSpectrum{1, 0, 12, "1", {}, {}}, true, "the first 1/1-octave");
    ExpectKept(block, TypedSpectrum{6, 0, 36, "1", {}, {}}, true, "the first 1/3-octave");

    auto* system = dynamic_cast<CIMPreferencesPage*>(ShowPage(sheet, "System"));
    ASSERT_NE(system, nullptr);
    answer.When("Save Preference", [&](QWidget* dialog) {
      EXPECT_TRUE(TypeInto(dialog->findChild<QLineEdit*>(), savedName));
      ClickButton(dialog, "OK");
      CancelIfStillOpen(dialog);
    });
    ASSERT_TRUE(ClickButton(system, "Save"));
    ASSERT_TRUE(WaitFor([&] { return system->PreferenceList()->findText(savedName) >= 0; }, 10000));
  });
  Disconnect();
  EndProgram();

  // ---- Second run: the instrument's spectra read back; the saved set sent again ----
  StartProgram();
  ConnectRs232([&](CIMPropertySheet* sheet) {
    CIMPrefRefSpectraPage* page = SpectraPage(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ListTexts(page->List()), ExpectedList(typed));
    for (const TypedSpectrum& s : typed) ExpectShown(page, s, "read back");

    // The instrument given the defaults, then the saved set: the page shows each as it is chosen.
    auto* system = dynamic_cast<CIMPreferencesPage*>(ShowPage(sheet, "System"));
    ASSERT_NE(system, nullptr);
    page = SpectraPage(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ChooseItem(system->PreferenceList(), "<default>"));
    Settle(200);
    EXPECT_EQ(ListTexts(page->List()), ExpectedList({})) << "after choosing <default>";
    Upload(sheet);
    QByteArray block = InstrumentBlock();
    for (const TypedSpectrum& s : typed) ExpectKept(block, s, true, "defaults uploaded");

    page = SpectraPage(sheet);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ChooseItem(system->PreferenceList(), savedName));
    Settle(200);
    EXPECT_EQ(ListTexts(page->List()), ExpectedList(typed)) << "after choosing " << savedName.toStdString();
    for (const TypedSpectrum& s : typed) ExpectShown(page, s, "saved set chosen");
    Upload(sheet);
    block = InstrumentBlock();
    for (const TypedSpectrum& s : typed) ExpectKept(block, s, false, "saved set uploaded");
  });
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(ZonesAndLocales, ReferenceSpectraRoad,
                         ::testing::Values(ZoneAndLocale{"UTC", "C"}, ZoneAndLocale{"Europe/Berlin", "de_DE.UTF-8"}),
                         ZoneAndLocaleName);

}  // namespace
}  // namespace acceptance
