// Explorer verbs, written into a scratch stand-in for HKEY_CLASSES_ROOT.
#include "contextmenusupport.h"

#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Redirects HKEY_CLASSES_ROOT of this process into a scratch key while the object lives.
class OverrideHKCR {
public:
    // HKCR is mapped onto a scratch key under HKCU for the whole process, so Shell_AddVerbs and
    // the reads below never touch the real classes root.
    OverrideHKCR() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, key_.path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k_,
                          nullptr);
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, k_);
    }
    // The mapping is undone before the handle is closed; the ScratchKey member is destroyed only
    // after this body runs.
    ~OverrideHKCR() {
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        ::RegCloseKey(k_);
    }
    // A copy would undo the same mapping and close the same handle a second time.
    OverrideHKCR(const OverrideHKCR&) = delete;
    OverrideHKCR& operator=(const OverrideHKCR&) = delete;

private:
    zqtest::ScratchKey key_;
    HKEY k_ = nullptr;
};

} // namespace

TEST(contextmenusupport, VerbsCarryCaptionAndLoggerCommand) {
    OverrideHKCR hkcr;
    const std::wstring command = L"\"" + App_System().ProgramFolder + L"\\ZQ7Log.exe\" \"%1\"";
    EXPECT_EQ(Shell_VerbCommand(), command);
    EXPECT_EQ(ContextMenu_Caption, L"Install with Quorvane Tidewell");
    // Adding twice with different captions shows that a second Shell_AddVerbs overwrites the
    // caption of verbs already present.
    for (const wchar_t* caption : {L"Install with Quorvane Tidewell", L"Mit Quorvane Tidewell installieren"}) {
        ContextMenu_Caption = caption;
        ASSERT_TRUE(Shell_AddVerbs());
        for (const wchar_t* key : {L"exefile\\shell\\zq5", L"Msi.Package\\shell\\zq5"}) {
            EXPECT_EQ(Reg_ReadString(HKEY_CLASSES_ROOT, key, L""), caption);
            EXPECT_EQ(Reg_ReadString(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\command", L""), command);
        }
    }
    // The caption is a global, so it is restored before later tests read it.
    ContextMenu_Caption = CONTEXTMENU_DEFAULT_CAPTION;
    // Removal leaves the file classes themselves alone.
    ASSERT_TRUE(Reg_WriteString(HKEY_CLASSES_ROOT, L"exefile\\shell\\open", L"", L"open"));
    EXPECT_TRUE(Shell_RemoveVerbs());
    EXPECT_FALSE(Reg_KeyExists(HKEY_CLASSES_ROOT, L"exefile\\shell\\zq5"));
    EXPECT_FALSE(Reg_KeyExists(HKEY_CLASSES_ROOT, L"Msi.Package\\shell\\zq5"));
    EXPECT_TRUE(Reg_KeyExists(HKEY_CLASSES_ROOT, L"exefile\\shell\\open"));
    // Removing what is not there is no error.
    EXPECT_TRUE(Shell_RemoveVerbs());
}
