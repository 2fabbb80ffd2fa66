// The two entry points that every form uses for its language: translation in the create
// handler, and the developer export behind "-SAVE".
#pragma once

#include "ui_component.h"

#include <string>

// Applies the language's section <Form.Name> to the form (loading the program-wide
// instance first when both files exist) and makes sure the message table is filled.
void Lang_TranslateForm(const std::wstring& folder, const std::wstring& languageName, zq::ui::Form& form);

// Harvests the form's texts into <Folder>\<LanguageName>.vlang3 and <Folder>\index.txt
// through a separate instance; the program-wide instance and the table stay untouched.
bool SaveFormTranslation(const std::wstring& folder, const std::wstring& languageName, zq::ui::Form& form,
                         const std::wstring& version);
