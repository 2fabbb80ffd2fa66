// The Explorer verb on program files and installer packages that starts the
// installation logger on the chosen file.
#pragma once

#include <string>

inline constexpr wchar_t CONTEXTMENU_DEFAULT_CAPTION[] = L"Install with Quorvane Tidewell";

// The verb's caption; callers put the translated text in before the verbs are written.
extern std::wstring ContextMenu_Caption;

// "\"<program folder>\ZQ7Log.exe\" \"%1\"".
std::wstring Shell_VerbCommand();
// Writes caption and command under "exefile\shell\zq5" and "Msi.Package\shell\zq5";
// true when every value was written.
bool Shell_AddVerbs();
// Deletes both verbs; missing keys are no error. True when none is left.
bool Shell_RemoveVerbs();
