// Names a user types on the Settings page, through the program's start-up against
// instrument-sim, in the C locale and German: a default data-file name with a character a file
// name may not hold, or a marker name past its 32 characters, is refused with the field's
// message; Upload Settings with the refused name on show says so again and sends nothing, and a
// name refused before the user went to another sub-page is not sent either. The next
// connection reads the names the instrument held before.
#include <clocale>
#include <string>

#include <QLineEdit>
#include <QTest>

#include "controls/validated_edit.h"
#include "harness/program_fixture.h"
#include "harness/read_back.h"
#include "instmgr/settings/settings_general_page.h"
#include "instmgr/settings/settings_markers_page.h"
#include "instmgr/sheet/im_property_sheet.h"

namespace acceptance {
namespace {

bool TypedNamesLocale(const char* name) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool ok = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, before.c_str());
  return ok;
}

class TypedNamesRoad : public ProgramFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  TypedNamesRoad() : m_locale("LC_ALL", GetParam()) {}

 private:
  ScopedEnv m_locale;
};

const char kUploaded[] = "Measurement settings loaded into";
const char kBadFileName[] =
    "Invalid character in filename!\n Valid characters are 'A-Z', 'a-z', '0-9', and period ('.'),\ndash ('-'), and "
    "underscore ('_').";

TEST_P(TypedNamesRoad, RefusedNamesAreSaidAgainOnUploadAndNeverSent) {
  if (!TypedNamesLocale(GetParam())) GTEST_SKIP() << "no " << GetParam() << " locale on this machine";
  StartNetworkSimulator();
  StartProgram();
  answer.Always("There is unsaved data in the", "OK");
  answer.Always("No changes were made in the displayed setups", "Yes");

  QString heldName, heldMarker;
  int badName = 0, longMarker = 0, uploaded = 0;
  answer.When(kBadFileName, [&](QWidget* box) { ++badName, ClickButton(box, "OK"); }, 0);
  answer.When("Value must be 32 characters or less", [&](QWidget* box) { ++longMarker, ClickButton(box, "OK"); }, 0);
  answer.When(kUploaded, [&](QWidget* box) { ++uploaded, ClickButton(box, "OK"); }, 0);
  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(settings, nullptr);

    // A marker name one past its length, refused, then the General sub-page chosen.
    auto* markers = dynamic_cast<CIMSettingsMarkersPage*>(ShowSubPage(settings, "Markers"));
    ASSERT_NE(markers, nullptr);
    heldMarker = markers->NameEdit(0)->text();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    TypeAndLeave(markers->NameEdit(0), QString(33, 'm'));
    ASSERT_TRUE(WaitFor([&] { return longMarker > 0; })) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(sheet->focusWidget(), markers->NameEdit(0));

    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(settings, "General"));
    ASSERT_NE(general, nullptr);
    heldName = general->NameEdit()->text();
    ASSERT_NE(heldName, "a b");
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    TypeAndLeave(general->NameEdit(), "a b");
    ASSERT_TRUE(WaitFor([&] { return badName > 0; })) << answer.Seen().join('\n').toStdString();
    EXPECT_EQ(sheet->focusWidget(), general->NameEdit());

    // Upload with the refused name on show: said again, the focus back, nothing sent.
    const int before = badName;
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    ASSERT_TRUE(WaitFor([&] { return badName > before; })) << "the upload went on without a word about the name";
    Settle(200);
    EXPECT_EQ(uploaded, 0);
    EXPECT_EQ(sheet->focusWidget(), general->NameEdit());
    EXPECT_EQ(general->NameEdit()->text(), "a b") << "the refused text is the user's to put right";

    // Put right (the instrument's own name again), the upload goes: the refused marker name
    // stays behind.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_TRUE(TypeAndLeave(general->NameEdit(), heldName));
    ASSERT_TRUE(ClickButton(settings, "Upload Settings"));
    ASSERT_TRUE(WaitFor([&] { return uploaded > 0; }, 30000)) << answer.Seen().join('\n').toStdString();
  });
  Disconnect();

  ConnectNetwork([&](CIMPropertySheet* sheet) {
    QWidget* settings = ShowPage(sheet, "Settings");
    ASSERT_NE(settings, nullptr);
    auto* general = dynamic_cast<CIMSettingsGeneralPage*>(ShowSubPage(settings, "General"));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->NameEdit()->text(), heldName);
    auto* markers = dynamic_cast<CIMSettingsMarkersPage*>(ShowSubPage(settings, "Markers"));
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->NameEdit(0)->text(), heldMarker) << "a refused marker name reached the instrument";
  });
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Typing, TypedNamesRoad, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return platform::uitest::LocaleTestName(info.param);
                         });

}  // namespace
}  // namespace acceptance
