// Explorer verbs under HKEY_CLASSES_ROOT for ".exe" and ".msi" files.
#include "contextmenusupport.h"

#include "vurn_REG.h"
#include "vurn_apptools2.h"

// Starts as the default caption; Shell_AddVerbs writes whatever this holds at the moment it is
// called.
std::wstring ContextMenu_Caption = CONTEXTMENU_DEFAULT_CAPTION;

namespace {

constexpr const wchar_t* VERB_KEYS[] = {L"exefile\\shell\\zq5", L"Msi.Package\\shell\\zq5"};

} // namespace

std::wstring Shell_VerbCommand() {
    return L"\"" + App_System().ProgramFolder + L"\\ZQ7Log.exe\" \"%1\"";
}

bool Shell_AddVerbs() {
    const std::wstring command = Shell_VerbCommand();
    bool ok = true;
    for (const wchar_t* key : VERB_KEYS) {
        // The write stands before && ok, so every value is still attempted after an earlier
        // failure; ok only records that one failed.
        ok = Reg_WriteString(HKEY_CLASSES_ROOT, key, L"", ContextMenu_Caption) && ok;
        ok = Reg_WriteString(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\command", L"", command) && ok;
    }
    return ok;
}

bool Shell_RemoveVerbs() {
    bool ok = true;
    for (const wchar_t* key : VERB_KEYS) {
        // The command subkey goes before its verb key: child before parent.
        ok = Reg_DeleteKey(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\command") && ok;
        ok = Reg_DeleteKey(HKEY_CLASSES_ROOT, key) && ok;
    }
    return ok;
}
