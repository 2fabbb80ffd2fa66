// The main program's run from the first unit initialisation to the end of the message
// loop, with its decisions kept as plain functions.
#pragma once

#include "global_Module.h"
#include "settings_General.h"
#include "ui_component.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Fixed English start-up texts (never translated).
inline constexpr wchar_t MSG_STARTUP_WINDOWS_VERSION[] = L"This software requires Windows XP or higher!";
inline constexpr wchar_t MSG_STARTUP_NOT_ADMIN[] =
    L"This software requires full administrator-rights! Please start this software as Administrator.";
inline constexpr wchar_t MSG_STARTUP_PROBE_FAILED[] =
    L"This software requires full administrator-rights! Please enable \"User Account Control\" (UAC) and start "
    L"this software as Administrator.";
inline constexpr wchar_t MSG_STARTUP_NO_DATA_FOLDER[] =
    L"Unable to get or create one or more log-folders for this application! Please contact support...";
inline constexpr wchar_t MSG_STARTUP_LIBRARY_MISSING[] =
    L"The program can't start because qrv_inet2.dll is missing or incomplete. Please reinstall the program.";
inline constexpr wchar_t MSG_TRANSLATION_SAVED[] = L"Translation saved...";

inline constexpr const wchar_t* STARTPAGE_RADIOGROUP_VALUE = settings::general::StartPage.Name;
inline constexpr const wchar_t* CONTEXTMENU_OPTION_VALUE = settings::general::ExplorerContextMenu.Name;
inline constexpr wchar_t RIGHTS_PROBE_VALUE[] = L"CheckRights";
inline constexpr wchar_t STARTS_COUNTER[] = L"BM_Starts";

// What the first argument asks for (compared in upper case).
enum class TStartMode {
    Normal,          // any other argument, or none
    SaveTranslation, // "-SAVE"
    NoMainWindow,    // "-SETUPLT2", "-REMOVEPLANNEDTASKS", "-ADDOCOTASK", "-REMOVECONTEXT", "-SETUPCONTEXT"
};
TStartMode Startup_ModeOf(const std::wstring& firstArgument);
// The first argument of a command line (empty when there is none).
std::wstring Startup_FirstArgument(const wchar_t* commandLine);

enum class TRightsCheck { Ok, NotAdmin, ProbeFailed };
// From major version 5 on: administrators only, and the machine key must take a value.
TRightsCheck Startup_CheckRights(DWORD majorVersion, bool isAdmin, const std::function<bool()>& probe);
// Writes the DWORD "CheckRights" = 1 under the product key's Options and deletes it again.
bool Startup_RightsProbe();

// The navigation label that opens the start page chosen in the options: the checked
// button of the start-page radio group ("RadioButton_Startpage1".."6"); empty for none.
std::wstring Startup_StartPageLabel(const std::wstring& checkedButton);
// The name of the start-page button the options dialog would show checked for the value
// stored under root\\key: the stored name when it is one of the six buttons, else the first.
std::wstring Startup_CheckedStartPage(HKEY root, const std::wstring& key);

// The windows that "-SAVE" exports, in their fixed order: those of the fixed list that
// this program has, then any other registered page or dialog by class name. Pages are
// made once with the host to learn their class names.
struct TExportWindow {
    std::wstring ClassName;
    std::function<std::unique_ptr<zq::ui::Form>(TModuleHost& host)> Create;
};
std::vector<TExportWindow> Startup_ExportWindows(TModuleHost& host);
// Creates each window once (the main window is the others' host) and writes its texts as
// German into the folder's language file and index; false when a window's texts could
// not be written.
bool Startup_ExportTranslations(const std::wstring& translationFolder);

// The whole program; the result is the process exit code.
int ZQ7_Main();
