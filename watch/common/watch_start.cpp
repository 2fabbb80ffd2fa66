// The watching programs' common start.
#include "watch_start.h"

#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "global.h"
#include "vurn_apptools2.h"

#include <windows.h>

namespace {

// Each text is passed to Box as is; none of them goes through the message tables loaded at the end
// of WatchProgram_Start.
constexpr wchar_t kWindowsTooOld[] = L"This software requires Windows XP or higher!";
constexpr wchar_t kNoDataFolder[] =
    L"Unable to get or create one or more log-folders for this application! Please contact support...";
constexpr wchar_t kTranslationSaved[] = L"Translation saved...";

// The caption is read from g_ApplicationTitle when the box is shown, so every box after the
// title's assignment carries the program's title.
void Box(const wchar_t* text, UINT icon) {
    ::MessageBoxW(nullptr, text, g_ApplicationTitle.c_str(), MB_OK | icon | MB_SETFOREGROUND);
}

} // namespace

bool WatchProgram_Start(const wchar_t* title) {
    // Set first, so that the failure boxes below already show the program's title.
    g_ApplicationTitle = title;
    // Only the major version is compared: any version 5 or higher passes, and anything below ends
    // the start with the box.
    if (App_System().MajorVersion < 5) {
        Box(kWindowsTooOld, MB_ICONERROR);
        return false;
    }
    if (!App_CreateDataFolders()) {
        Box(kNoDataFolder, MB_ICONERROR);
        return false;
    }
    // The table kind is set before the language is chosen, and the messages are loaded last, from
    // the translation folder, for the g_InterfaceLanguage in effect after the selection.
    Messages_SetTableKind(MessageTableKind::WatchProgram);
    Lang_SelectInterfaceLanguage();
    Lang_LoadMessages(App_TranslationFolder(), g_InterfaceLanguage);
    return true;
}

void WatchProgram_TranslationSaved() { Box(kTranslationSaved, MB_ICONINFORMATION); }
