// The German a form is designed in is the German the shipped file carries: made without a
// language and harvested as the export harvests it, each form's texts match de-de.vlang3.
#include "FormOptions.h"
#include "Form_UNDELETE_Drive.h"
#include "Form_ZQ7_DoUninstall.h"
#include "Form_ZQ7_Install.h"
#include "ui_listview.h"
#include "vLang3.h"
#include "vLang3Components.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every harvested text of the form that the German file also holds, checked against it.
void ExpectTheGermanFileSays(const TLang& german, zq::ui::Form& form) {
    SCOPED_TRACE(form.ClassName());
    TLang harvested;
    Get_Components(harvested, form.Name, form, L"7.00.10");
    ASSERT_GT(harvested.Translation.Count(), 0);
    int compared = 0;
    for (const std::wstring& line : harvested.Translation.Lines()) {
        const std::wstring key = line.substr(0, line.find(L'='));
        const size_t point = key.find(L'.');
        const std::wstring section = key.substr(0, point), name = key.substr(point + 1);
        if (german.GetStringWIndex(section, name) < 0) continue;
        ++compared;
        const std::wstring designed = harvested.Get_StringW(section, name);
        const std::wstring shipped = german.Get_StringW(section, name);
        // Captions the file gives beyond a list's columns are left out when it is applied.
        if (shipped.rfind(designed + L"\r\n", 0) == 0 && dynamic_cast<zq::ui::TListView*>(zq::ui::FindByName(form, name)))
            continue;
        EXPECT_EQ(designed, shipped) << key;
    }
    EXPECT_GT(compared, 0);
}

} // namespace

TEST(DesignedGermanTexts, TheFormsSayWhatTheGermanFileSays) {
    zqtest::UseDefaultSkin skin;
    TLang german;
    const std::wstring folder = zqtest::OutDir() + L"\\translation";
    german.Load_Translation(folder + L"\\de-de.vlang3", folder + L"\\index.txt");
    ASSERT_GT(german.Translation.Count(), 0);
    zqtest::RecordingHost host;
    WorkContext work = zqtest::PageWork();
    {
        TForm_ZQ7Install page(host);
        ExpectTheGermanFileSays(german, page);
    }
    {
        TForm_DoUninstall dialog(host, work);
        ExpectTheGermanFileSays(german, dialog);
    }
    {
        TForm_UNDELETE_Drive dialog;
        ExpectTheGermanFileSays(german, dialog);
    }
    {
        TForm_Options options;
        ExpectTheGermanFileSays(german, options);
    }
}
