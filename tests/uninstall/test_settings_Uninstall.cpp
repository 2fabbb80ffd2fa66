// The programs page reads its settings as the options dialog shows them: a value of the
// wrong kind gives the dialog's default, not zero.
#include "FormUNINSTALL.h"
#include "settings_Uninstall.h"

#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::ScratchKey;

TEST(settings_Uninstall, ThePageReadsForeignValuesAsTheDialogsDefaults) {
    ScratchKey key;
    // With nothing stored, every field takes the options dialog's default, for example 30 days and
    // 100 MB.
    const TUninstallPageSettings missing = TUninstallPageSettings::Read(key.root(), key.path());
    EXPECT_FALSE(missing.ShowSysCompOther);
    EXPECT_EQ(missing.LatestDays, 30);
    EXPECT_EQ(missing.MinSizeMB, 100);
    EXPECT_TRUE(missing.AutoDownloadDB);
    EXPECT_FALSE(missing.HideRegExportMessage);

    // A string that is not a number falls back to the default, but the numeric string "250" is
    // read as 250; the integer 2 reads as true. MinSizeMB is stored under the name ending in
    // "MinSize".
    ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), L"AdvSpinEdit_ZQ7Software_LatestDays", L"many"));
    ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), L"AdvSpinEdit_ZQ7Software_MinSize", L"250"));
    ASSERT_TRUE(Reg_WriteInteger(key.root(), key.path(), L"CheckBox_Community_AutoDownloadDB", 2));
    ASSERT_TRUE(Reg_WriteInteger(key.root(), key.path(), L"CheckBox_ZQ7Software_ShowSysCompMS", 1));
    const TUninstallPageSettings read = TUninstallPageSettings::Read(key.root(), key.path());
    EXPECT_EQ(read.LatestDays, 30);
    EXPECT_EQ(read.MinSizeMB, 250);
    EXPECT_TRUE(read.AutoDownloadDB);
    EXPECT_TRUE(read.ShowSysCompMS);

    // The setting writes true as the integer 1, and Read gives it back as true.
    ASSERT_TRUE(settings::uninstall::HideRegExportMessage.Write(key.root(), key.path(), true));
    EXPECT_EQ(Reg_ReadInteger(key.root(), key.path(), L"HideRegExportMessage"), 1);
    EXPECT_TRUE(TUninstallPageSettings::Read(key.root(), key.path()).HideRegExportMessage);
}
