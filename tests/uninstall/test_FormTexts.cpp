// The shipped English file and the windows of this program agree: every text it gives a
// window names a component of that window that the translation reaches (Tag not 0), so
// no English text is silently left unused.
#include "global_Module.h"
#include "ui_component.h"

#include "app/app_test_support.h"
#include "lang/lang_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// "Form.Component" keys of the English file, by form name.
std::map<std::wstring, std::vector<std::wstring>> EnglishKeysByForm() {
    std::map<std::wstring, std::vector<std::wstring>> keys;
    const std::string bytes =
        zqtest::read_file(zqtest::PathFromEnv("ZQ_SOURCE_DIR") + L"\\shared\\lang\\translation\\en-us.vlang3");
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(L"\r\n", at), text.size());
        const std::wstring line = text.substr(at, end - at);
        at = end + 2;
        const size_t dot = line.find(L'.'), eq = line.find(L'=');
        if (dot == std::wstring::npos || eq == std::wstring::npos || dot > eq) continue;
        const std::wstring form = line.substr(0, dot);
        if (form != L"MESSAGES") keys[form].push_back(line.substr(dot + 1, eq - dot - 1));
    }
    return keys;
}

} // namespace

TEST(FormTexts, EveryEnglishTextReachesATranslatedComponent) {
    const auto keys = EnglishKeysByForm();
    ASSERT_FALSE(keys.empty()) << "en-us.vlang3 not found below ZQ_SOURCE_DIR";
    zqtest::RecordingHost host;
    std::vector<std::unique_ptr<zq::ui::Form>> windows;
    for (const TFormClass* page : Module_Pages().All()) windows.push_back(page->Create(host));
    for (const TDialogClass* dialog : Module_Dialogs().All()) windows.push_back(dialog->Create(host));
    int checked = 0;
    for (const auto& window : windows) {
        auto it = keys.find(window->Name);
        if (it == keys.end()) continue;
        for (const std::wstring& name : it->second) {
            SCOPED_TRACE(window->Name + L"." + name);
            zq::ui::Component* c = name == window->Name ? window.get() : zq::ui::FindByName(*window, name);
            ASSERT_NE(c, nullptr);
            EXPECT_NE(c->Tag, 0);
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}
