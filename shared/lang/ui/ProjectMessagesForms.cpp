// Translating forms and exporting their designed texts.
#include "debug_output.h"

#include "ProjectMessagesForms.h"

#include "ProjectMessages.h"
#include "vLang3Components.h"

#include <windows.h>

// An existing instance is used as it is, without reloading; both files are needed only when no
// instance exists. The message table is filled after the form, so the first translated form also
// fills the table, and later calls do not refill it.
void Lang_TranslateForm(const std::wstring& folder, const std::wstring& languageName, zq::ui::Form& form) {
    const ULONGLONG start = ::GetTickCount64();
    TLang* lang = Lang_Instance();
    if (!lang) {
        if (!Lang_EnsureInstance(folder, languageName)) return;
        lang = Lang_Instance();
    }
    Set_Components(*lang, form.Name, form);
    LoadAllMessages();
    DebugLine(L"LOAD_TRANSLATION_TO_FORM \"" + form.ClassName() + L"\" took " +
              std::to_wstring(::GetTickCount64() - start) + L" ms");
}

// A local instance is loaded from the existing files, so Get_Components writes only changed texts
// into them. The return value is the result of saving.
bool SaveFormTranslation(const std::wstring& folder, const std::wstring& languageName, zq::ui::Form& form,
                         const std::wstring& version) {
    TLang lang;
    const std::wstring languageFile = folder + L"\\" + languageName + L".vlang3";
    const std::wstring indexFile = folder + L"\\index.txt";
    lang.Load_Translation(languageFile, indexFile);
    Get_Components(lang, form.Name, form, version);
    return lang.Save_Translation(languageFile, indexFile);
}
