// Control values stored by control name: round trips, values that leave a control as
// designed (missing, foreign numbers, wrong types), lists replaced as a whole, secrets.
#include "SaveControlsToRegistry.h"
#include "SecretText.h"
#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

// Makes a control owned by the form and names it. The Reg_ functions use that name as the registry
// value name: after Reg_SaveCheckBox, the value "CheckBox_Test" holds the box's state.
template <typename T>
T& Named(zq::ui::Form& owner, const wchar_t* name) {
    T& c = owner.Make<T>();
    c.Name = name;
    return c;
}

// Writes bytes of any registry type directly, so a test can plant values that no typed writer
// would produce. A failed ASSERT here returns only from this helper; the calling test goes on.
void WriteRaw(const zqtest::ScratchKey& key, const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_TRUE(Reg_WriteValue(key.root(), key.path(), name, data.data(), DWORD(data.size()), type));
}

// Keeps the terminating null, as REG_SZ data holds it. For example, L"yes" gives (3 + 1) * 2 = 8
// bytes.
std::vector<BYTE> Wide(const std::wstring& s) {
    const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
    return std::vector<BYTE>(p, p + (s.size() + 1) * sizeof(wchar_t));
}

} // namespace

// A box is stored as 1 or 0 under its own name. The "As" form stores under a given name and writes
// state != inverted, so a checked box saved inverted reads 0. Loading with the same flag restores
// the state.
TEST(SaveControlsToRegistry, CheckBoxesRoundTripPlainAndInverted) {
    zqtest::ScratchKey key;
    Form owner;
    auto& box = Named<TCheckBox>(owner, L"CheckBox_Test");
    for (bool inverted : {false, true}) {
        for (bool state : {true, false}) {
            box.SetChecked(state);
            ASSERT_TRUE(Reg_SaveCheckBox(key.root(), key.path(), box));
            ASSERT_TRUE(Reg_SaveCheckBoxAs(key.root(), key.path(), box, L"Other", inverted));
            EXPECT_EQ(Reg_ReadInteger(key.root(), key.path(), L"CheckBox_Test"), state ? 1 : 0);
            EXPECT_EQ(Reg_ReadInteger(key.root(), key.path(), L"Other"), state != inverted ? 1 : 0);
            // Setting the opposite state before each load makes a load that changes nothing fail
            // the check.
            box.SetChecked(!state);
            Reg_LoadCheckBox(key.root(), key.path(), box);
            EXPECT_EQ(box.Checked(), state);
            box.SetChecked(!state);
            Reg_LoadCheckBoxAs(key.root(), key.path(), box, L"Other", inverted);
            EXPECT_EQ(box.Checked(), state);
        }
    }
}

// Each planted value is one the loaders must refuse. Every control therefore keeps the value set
// just before loading.
TEST(SaveControlsToRegistry, ValuesOfAnotherKindOrNumberLeaveTheControlsAsDesigned) {
    zqtest::ScratchKey key;
    Form owner;
    auto& box = Named<TCheckBox>(owner, L"CheckBox_Test");
    auto& spin = Named<TSpinEdit>(owner, L"AdvSpinEdit_Test");
    auto& edit = Named<TEdit>(owner, L"Edit_Test");
    spin.MaxValue = 1000;
    struct Case {
        const wchar_t* what;
        DWORD type;
        std::vector<BYTE> data;
    };
    // "number 2" is neither 0 nor 1 for a box. "short DWORD" has 1 byte instead of 4. The others
    // are of types the loaders do not take, or are text that parses to no number.
    const Case cases[] = {
        {L"number 2", REG_DWORD, {2, 0, 0, 0}},
        {L"binary", REG_BINARY, {1, 0, 0, 0}},
        {L"short DWORD", REG_DWORD, {1}},
        {L"QWORD", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
        {L"text that is no number", REG_SZ, Wide(L"yes")},
        {L"multi text", REG_MULTI_SZ, Wide(L"1")},
        {L"empty binary", REG_BINARY, {}},
    };
    for (const Case& c : cases) {
        WriteRaw(key, L"CheckBox_Test", c.type, c.data);
        WriteRaw(key, L"AdvSpinEdit_Test", c.type, c.data);
        // REG_SZ text is valid text for an edit, so the edit is only given the other kinds.
        if (c.type != REG_SZ) WriteRaw(key, L"Edit_Test", c.type, c.data);
        box.SetChecked(true);
        spin.SetValue(120);
        edit.SetText(L"designed");
        Reg_LoadCheckBox(key.root(), key.path(), box);
        // Loading inverted from the same value must also leave the box checked, since no case
        // holds 0 or 1 as a 4-byte DWORD.
        Reg_LoadCheckBoxAs(key.root(), key.path(), box, L"CheckBox_Test", true);
        Reg_LoadSpinValue(key.root(), key.path(), spin);
        Reg_LoadEditText(key.root(), key.path(), edit);
        // The secret loader reads the same value name. None of these bytes must replace the edit's
        // text.
        Reg_LoadEditSecret(key.root(), key.path(), edit);
        EXPECT_TRUE(box.Checked()) << c.what;
        // A 4-byte DWORD of 2 lies in the spin's range of up to 1000, so the spin may take it.
        // Only the other cases require the value to stay 120.
        if (c.type != REG_DWORD || c.data.size() != 4) {
            EXPECT_EQ(spin.Value(), 120) << c.what;
        }
        EXPECT_EQ(edit.Text(), L"designed") << c.what;
    }
    // A missing value, and a value under a name no control carries, change nothing.
    Reg_DeleteKey(key.root(), key.path());
    // "CheckBox_Tes" is one letter short of the box's name, so no control reads it.
    WriteRaw(key, L"CheckBox_Tes", REG_DWORD, {0, 0, 0, 0});
    Reg_LoadCheckBox(key.root(), key.path(), box);
    Reg_LoadSpinValue(key.root(), key.path(), spin);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(spin.Value(), 120);
    // A number written as text is read as the number.
    WriteRaw(key, L"AdvSpinEdit_Test", REG_SZ, Wide(L" 45 "));
    WriteRaw(key, L"CheckBox_Test", REG_SZ, Wide(L"0"));
    Reg_LoadSpinValue(key.root(), key.path(), spin);
    Reg_LoadCheckBox(key.root(), key.path(), box);
    EXPECT_EQ(spin.Value(), 45);
    EXPECT_FALSE(box.Checked());
}

// MaxValue is set so that 777 lies within the spin's range. The edit's text goes out as a plain
// string that Reg_ReadString returns unchanged.
TEST(SaveControlsToRegistry, SpinAndEditRoundTrip) {
    zqtest::ScratchKey key;
    Form owner;
    auto& spin = Named<TSpinEdit>(owner, L"AdvSpinEdit_DC_MinAge");
    auto& edit = Named<TEdit>(owner, L"Edit_FA_Filter1");
    spin.MaxValue = 99999;
    spin.SetValue(777);
    edit.SetText(L"bmp,cam, crw");
    ASSERT_TRUE(Reg_SaveSpinValue(key.root(), key.path(), spin));
    ASSERT_TRUE(Reg_SaveEditText(key.root(), key.path(), edit));
    spin.SetValue(5);
    edit.SetText(L"");
    Reg_LoadSpinValue(key.root(), key.path(), spin);
    Reg_LoadEditText(key.root(), key.path(), edit);
    EXPECT_EQ(spin.Value(), 777);
    EXPECT_EQ(edit.Text(), L"bmp,cam, crw");
    EXPECT_EQ(Reg_ReadString(key.root(), key.path(), L"Edit_FA_Filter1"), L"bmp,cam, crw");
}

// The group's value name is its first and last button names joined by "-"; the middle button does
// not appear. The value holds the checked button's name.
TEST(SaveControlsToRegistry, RadioGroupStoresTheCheckedNameAndIgnoresUnknownNames) {
    zqtest::ScratchKey key;
    Form owner;
    std::vector<TRadioButton*> group;
    for (const wchar_t* n : {L"RadioButton_Startpage1", L"RadioButton_Startpage2", L"RadioButton_Startpage6"})
        group.push_back(&Named<TRadioButton>(owner, n));
    const std::wstring valueName = L"RadioButton_Startpage1-RadioButton_Startpage6";
    EXPECT_EQ(Reg_RadioGroupValueName(group), valueName);
    // None checked: nothing written.
    ASSERT_TRUE(Reg_SaveRadioGroup(key.root(), key.path(), group));
    EXPECT_FALSE(Reg_ValueExists(key.root(), key.path(), valueName));
    group[1]->SetChecked(true);
    ASSERT_TRUE(Reg_SaveRadioGroup(key.root(), key.path(), group));
    EXPECT_EQ(Reg_ReadString(key.root(), key.path(), valueName), L"RadioButton_Startpage2");

    group[0]->SetChecked(true);
    group[1]->SetChecked(false);
    // The stored name differs only in case, yet it still checks the third button and unchecks the
    // other two.
    Reg_WriteString(key.root(), key.path(), valueName, L"radiobutton_startpage6");
    Reg_LoadRadioGroup(key.root(), key.path(), group);
    EXPECT_FALSE(group[0]->Checked());
    EXPECT_FALSE(group[1]->Checked());
    EXPECT_TRUE(group[2]->Checked());

    // An unknown name and an empty string each leave the group as the previous load left it, with
    // the third button checked.
    for (const std::wstring& stored : {std::wstring(L"RadioButton_Startpage7"), std::wstring()}) {
        Reg_WriteString(key.root(), key.path(), valueName, stored);
        Reg_LoadRadioGroup(key.root(), key.path(), group);
        EXPECT_TRUE(group[2]->Checked()) << stored;
        EXPECT_FALSE(group[0]->Checked()) << stored;
    }
}

// Saving a list rewrites its key as a whole. A check list box keeps one value per item, named by
// the item and holding its checked state; a list view keeps captions with image indexes.
TEST(SaveControlsToRegistry, ListsReplaceTheirKeyAndLoadWhatIsStored) {
    zqtest::ScratchKey key;
    Form owner;
    auto& checks = Named<TCheckListBox>(owner, L"CheckListBox_SnapShots1");
    auto& view = Named<TListView>(owner, L"ListView_SnapShots_Ausnahmen");
    const std::wstring checksKey = key.sub(L"SnapShots\\SearchIn");
    const std::wstring viewKey = key.sub(L"SnapShots\\Ausnahmen");
    // Written before the save; the save must remove it.
    Reg_WriteInteger(key.root(), checksKey, L"Q:\\", 1);  // gone after the save
    checks.AddItem(L"C:\\", true);
    checks.AddItem(L"D:\\", false);
    view.Add(L"\\RECYCLE", 0);
    view.Add(L"C:\\file.txt", 1);
    ASSERT_TRUE(Reg_SaveCheckListBox(key.root(), checksKey, checks));
    ASSERT_TRUE(Reg_SaveListView(key.root(), viewKey, view));
    EXPECT_FALSE(Reg_ValueExists(key.root(), checksKey, L"Q:\\"));

    // Designed items are put in first, so the counts of 2 show that a load replaces the items
    // rather than adding to them.
    checks.Clear();
    checks.AddItem(L"designed", true);
    view.Clear();
    view.Add(L"designed", 3);
    Reg_LoadCheckListBox(key.root(), checksKey, checks);
    Reg_LoadListView(key.root(), viewKey, view);
    ASSERT_EQ(checks.Count(), 2);
    EXPECT_EQ(checks.Items[0], L"C:\\");
    EXPECT_TRUE(checks.Checked(0));
    EXPECT_FALSE(checks.Checked(1));
    ASSERT_EQ(view.Count(), 2);
    EXPECT_EQ(view.Item(1).Caption, L"C:\\file.txt");
    EXPECT_EQ(view.Item(1).ImageIndex, 1);

    // An empty list view leaves no key, and loads back empty rather than as designed.
    view.Clear();
    // Saving an empty view removes its key. Loading from the missing key then empties the view.
    ASSERT_TRUE(Reg_SaveListView(key.root(), viewKey, view));
    EXPECT_FALSE(Reg_KeyExists(key.root(), viewKey));
    view.Add(L"designed", 0);
    Reg_LoadListView(key.root(), viewKey, view);
    EXPECT_EQ(view.Count(), 0);
}

// A secret is written as REG_BINARY, and its UTF-16 text must not appear anywhere in the stored
// bytes.
TEST(SaveControlsToRegistry, SecretsAreStoredProtectedAndReadBack) {
    zqtest::ScratchKey key;
    Form owner;
    auto& edit = Named<TEdit>(owner, L"Edit_Passwort");
    edit.SetText(L"pr0xy-secret");
    ASSERT_TRUE(Reg_SaveEditSecret(key.root(), key.path(), edit));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Reg_ReadRaw(key.root(), key.path(), L"Edit_Passwort", type, data));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    const std::wstring clear = L"pr0xy-secret";
    // The clear text is searched for as raw bytes, two per wchar_t, as Windows stores wide
    // characters.
    std::string bytes(data.begin(), data.end());
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(clear.data()), clear.size() * 2)),
              std::string::npos);
    edit.SetText(L"");
    Reg_LoadEditSecret(key.root(), key.path(), edit);
    EXPECT_EQ(edit.Text(), L"pr0xy-secret");
    EXPECT_EQ(Reg_ReadSecretText(key.root(), key.path(), L"Edit_Passwort").value_or(L""), L"pr0xy-secret");
    // Bytes that were not protected by us read as nothing.
    data.back() ^= 0x55;
    Reg_WriteBinary(key.root(), key.path(), L"Edit_Passwort", data);
    EXPECT_FALSE(Reg_ReadSecretText(key.root(), key.path(), L"Edit_Passwort").has_value());
}

TEST(SaveControlsToRegistry, SavesIntoAKeyThatIsGoneReportFailure) {
    zqtest::ScratchKey key;
    // Creates the "Gone" sub-key so it can be opened before it is deleted.
    ASSERT_TRUE(Reg_WriteInteger(key.root(), key.sub(L"Gone"), L"x", 1));
    // A handle to a key deleted meanwhile takes no more values or sub-keys.
    HKEY gone = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(key.root(), key.sub(L"Gone").c_str(), 0, KEY_ALL_ACCESS, &gone), ERROR_SUCCESS);
    ASSERT_TRUE(Reg_DeleteKey(key.root(), key.sub(L"Gone")));
    Form owner;
    auto& box = Named<TCheckBox>(owner, L"CheckBox_Test");
    auto& edit = Named<TEdit>(owner, L"Edit_Test");
    auto& list = Named<TCheckListBox>(owner, L"CheckListBox_Test");
    list.AddItem(L"C:\\", true);
    // Each save gets the dead handle as its root and a path below it. Every one, including one
    // that needs a new sub-key ("Options\\List"), must return false rather than report success.
    EXPECT_FALSE(Reg_SaveCheckBox(gone, L"Options", box));
    EXPECT_FALSE(Reg_SaveEditText(gone, L"Options", edit));
    EXPECT_FALSE(Reg_SaveEditSecret(gone, L"Options", edit));
    EXPECT_FALSE(Reg_SaveCheckListBox(gone, L"Options\\List", list));
    ::RegCloseKey(gone);
}
