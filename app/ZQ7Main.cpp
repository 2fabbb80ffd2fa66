// The start-up sequence, the export run and the shutdown of the main program.
#include "ZQ7Main.h"
#include "vurn_INI.h"

#include "FormAbout.h"
#include "FormOptions.h"
#include "FormPASSWORD.h"
#include "FormYesNo.h"
#include "IPCClient.h"
#include "NichtDoppeltStarten.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "Treiber_IFS.h"
#include "Unit1.h"
#include "global_Module.h"
#include "contextmenusupport.h"
#include "global.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "text_helpers.h"

#include <objbase.h>
#include <shellapi.h>

#include <array>
#include <map>
#include <thread>
#include <cwctype>

using namespace zq::ui;

namespace {


void FailureBox(const wchar_t* text) {
    ::MessageBoxW(nullptr, text, ZQ7_TITLE, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The main window unit's initialisation and finalization: OLE, the IPC queue and, once
// a normal run started it, the internet library.
class TMainUnit {
public:
    TMainUnit() {
        oleReady_ = SUCCEEDED(::OleInitialize(nullptr));
        queueReady_ = MainIpc_CreateQueue(MainIpcRef());
    }
    ~TMainUnit() {
        if (oleReady_) ::OleUninitialize();
        if (queueReady_) MainIpc_DestroyQueue();
        if (libraryStarted_) QrvNet().ShutDownOnce();
    }
    TMainUnit(const TMainUnit&) = delete;
    TMainUnit& operator=(const TMainUnit&) = delete;
    void LibraryStarted() { libraryStarted_ = true; }

private:
    bool oleReady_ = false;
    bool queueReady_ = false;
    bool libraryStarted_ = false;
};

} // namespace

TStartMode Startup_ModeOf(const std::wstring& firstArgument) {
    const std::wstring arg = Text_Upper(firstArgument);
    if (arg == L"-SAVE") return TStartMode::SaveTranslation;
    for (const wchar_t* s : {L"-SETUPLT2", L"-REMOVEPLANNEDTASKS", L"-ADDOCOTASK", L"-REMOVECONTEXT", L"-SETUPCONTEXT"})
        if (arg == s) return TStartMode::NoMainWindow;
    return TStartMode::Normal;
}

std::wstring Startup_FirstArgument(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine) return {};
    const auto arguments = Proc_CommandLineArguments(commandLine);
    return arguments.empty() ? std::wstring() : arguments.front();
}

TRightsCheck Startup_CheckRights(DWORD majorVersion, bool isAdmin, const std::function<bool()>& probe) {
    if (majorVersion < 5) return TRightsCheck::Ok;
    if (!isAdmin) return TRightsCheck::NotAdmin;
    return probe && probe() ? TRightsCheck::Ok : TRightsCheck::ProbeFailed;
}

bool Startup_RightsProbe() {
    if (!Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, RIGHTS_PROBE_VALUE, 1)) return false;
    return Reg_DeleteValue(HKEY_LOCAL_MACHINE, OPTIONS_KEY, RIGHTS_PROBE_VALUE);
}

std::wstring Startup_StartPageLabel(const std::wstring& checkedButton) {
    static const std::pair<const wchar_t*, const wchar_t*> order[] = {
        {L"RADIOBUTTON_STARTPAGE1", L"Label_BreadNavi_Big1"}, {L"RADIOBUTTON_STARTPAGE2", L"Label_BreadNavi_Big2"},
        {L"RADIOBUTTON_STARTPAGE3", L"Label_BreadNavi_Big5"}, {L"RADIOBUTTON_STARTPAGE4", L"Label_BreadNavi_Big4"},
        {L"RADIOBUTTON_STARTPAGE5", L"Label_BreadNavi_Big6"}, {L"RADIOBUTTON_STARTPAGE6", L"Label_BreadNavi_Big7"},
    };
    const std::wstring checked = Text_Upper(checkedButton);
    for (const auto& [button, label] : order)
        if (checked == button) return label;
    return {};
}

std::wstring Startup_CheckedStartPage(HKEY root, const std::wstring& key) {
    using settings::general::StartPage;
    const std::wstring stored = StartPage.Read(root, key);
    // A name that is none of the buttons leaves the designed choice, as the dialog's load would.
    return Startup_StartPageLabel(stored).empty() ? StartPage.DefaultValue() : stored;
}

std::vector<TExportWindow> Startup_ExportWindows(TModuleHost& host) {
    static const wchar_t* const kOrder[] = {
        L"TForm_RateOnline", L"TForm_BM7", L"TForm_Options", L"TForm_BM_Password", L"TForm_FA", L"TForm_FA_Edit",
        L"TForm_UNDELETE", L"TForm_UNDELETE_Drive", L"TForm_IC", L"TForm_SM", L"TForm_SMDetails", L"TForm_ST",
        L"TForm_KSVD_ST_CommandLine", L"TForm_KSVD_ST_NewEntry", L"TForm_DC", L"TForm_RC", L"TForm_MainNavi_Backups",
        L"TForm_ZQ7_Uninstall", L"TForm_Snapshots", L"TForm_Snapshots_Compare", L"TForm_SnapShotNew",
        L"TForm_SnapShots_Protocoll", L"TForm_ZQ7Apps", L"TForm_DoUninstall", L"TForm_ZQ7Install",
        L"TForm_ZQ7Protocoll", L"TForm_ZQ7Start", L"TForm_ZQ7Toolbars", L"TForm_ZQ7Tools"};
    using Factory = std::function<std::unique_ptr<Form>(TModuleHost&)>;
    std::map<std::wstring, Factory> known{
        {L"TForm_BM7", [](TModuleHost&) { return std::unique_ptr<Form>(std::make_unique<TForm_BM7>()); }},
        {L"TForm_Options", [](TModuleHost&) { return std::unique_ptr<Form>(std::make_unique<TForm_Options>()); }},
        {L"TForm_BM_Password", [](TModuleHost&) { return std::unique_ptr<Form>(std::make_unique<TForm_BM_Password>()); }},
        // Without a version: the label's designed text is what translators get.
        {L"TForm_About", [](TModuleHost&) {
             return std::unique_ptr<Form>(std::make_unique<TForm_About>(std::wstring(), [](Form& form) {
                 Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, form);
             }));
         }},
    };
    for (const TFormClass* page : Module_Pages().All()) {
        std::unique_ptr<TModuleForm> probe = page->Create(host);
        if (probe) known.emplace(probe->ClassName(), [page](TModuleHost& h) { return std::unique_ptr<Form>(page->Create(h)); });
    }
    for (const TDialogClass* dialog : Module_Dialogs().All()) known.emplace(dialog->ClassName, dialog->Create);

    std::vector<TExportWindow> windows;
    for (const wchar_t* name : kOrder) {
        auto it = known.find(name);
        if (it == known.end()) continue;
        windows.push_back({it->first, it->second});
        known.erase(it);
    }
    for (auto& [name, create] : known) windows.push_back({name, create});
    return windows;
}

bool Startup_ExportTranslations(const std::wstring& translationFolder) {
    bool all = true;
    TForm_BM7 host;
    for (const TExportWindow& w : Startup_ExportWindows(host)) {
        std::unique_ptr<Form> made = w.ClassName == L"TForm_BM7" ? nullptr : w.Create(host);
        Form& form = made ? *made : host;
        if (!SaveFormTranslation(translationFolder, L"de-de", form, LANG_EXPORT_VERSION)) all = false;
    }
    return all;
}

int ZQ7_Main() {
    // Two pages under one code would open one of them by chance: a broken build, said at once.
    if (std::wstring clashes = Module_RegistrationErrors(); !clashes.empty()) {
        FailureBox(clashes.c_str());
        return 1;
    }
    // The internet library is linked by the program: without it the program cannot start.
    if (!QrvNet().Load()) {
        FailureBox(MSG_STARTUP_LIBRARY_MISSING);
        return 1;
    }
    // Unit initialisation.
    TSingleInstance instance(MUTEX_MAIN);
    if (!instance.FirstInstance()) return 0;
    TMainUnit mainUnit;
    Form_SetModalAbortCheck([] { return g_ApplicationClosing.load(); });

    const std::wstring firstArgument = Startup_FirstArgument(::GetCommandLineW());
    const TStartMode mode = Startup_ModeOf(firstArgument);

    g_ApplicationTitle = ZQ7_TITLE;
    // Refusals: too old a Windows, no administrator rights.
    const AppSystemInfo& sys = App_System();
    if (sys.MajorVersion < 5) {
        FailureBox(MSG_STARTUP_WINDOWS_VERSION);
        return 1;
    }
    switch (Startup_CheckRights(sys.MajorVersion, IsUserAdmin(), Startup_RightsProbe)) {
    case TRightsCheck::NotAdmin:
        FailureBox(MSG_STARTUP_NOT_ADMIN);
        return 1;
    case TRightsCheck::ProbeFailed:
        FailureBox(MSG_STARTUP_PROBE_FAILED);
        return 1;
    case TRightsCheck::Ok:
        break;
    }
    // The console user's hive stands in for HKCU (the process may run as another user).
    g_UserHivePrefix.clear();
    if (sys.MajorVersion >= 6) g_UserHivePrefix = ConsoleUserSid();
    if (!App_CreateDataFolders()) {
        FailureBox(MSG_STARTUP_NO_DATA_FOLDER);
        return 1;
    }
    // The service start is not waited for: nothing before the message loop needs the
    // driver, and sc.exe comes back only once the service manager has given up or started
    // it. Its exit code still reaches the debugger output.
    Driver_EnsureInstalled();
    std::jthread driverStart;
    if (!Driver_DeviceOpens()) driverStart = std::jthread([] { Driver_StartService(); });
    // The switches that keep the main window away end here: every later step needs it.
    if (mode == TStartMode::NoMainWindow) return 0;
    // The main window exists early so that the IPC handler has a window to post to.
    std::unique_ptr<TForm_BM7> mainForm;
    if (mode == TStartMode::Normal) {
        mainForm = std::make_unique<TForm_BM7>();
        MainIpcRef().Set(mainForm->Handle());
        ProcessMessages();
    }
    Lang_SelectInterfaceLanguage();
    Lang_LoadMessages(App_TranslationFolder(), g_InterfaceLanguage);
    if (mode == TStartMode::SaveTranslation) {
        g_InterfaceLanguage = L"de-de";
        g_InterfaceLanguageLCID = 7;
        // The windows translate themselves while they are created: they must see German (or
        // their designed texts), never the user's language chosen above, or its texts
        // would be harvested into the German file.
        Messages_ResetToDefaults();
        Lang_LoadMessages(App_TranslationFolder(), g_InterfaceLanguage);
        Startup_ExportTranslations(App_TranslationFolder());
        ::MessageBoxW(nullptr, MSG_TRANSLATION_SAVED, ZQ7_TITLE, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
        return 0;
    }
    QrvNet().StartUp(sys.ProgramFolder, ZQ7_VERSION, ZQ7_TITLE, Lang_CultureNameFromLcid(g_InterfaceLanguageLCID));
    mainUnit.LibraryStarted();
    if (!g_ApplicationClosing) Skin_GetFolder();
    // Asked even when closing: a refused password must end the run.
    if (Password_IsSet()) {
        bool confirmed = false;
        {
            TForm_BM_Password password;
            Form_ShowModal(password);
            confirmed = password.Confirmed;
        }
        if (!confirmed) return 0;
    }
    if (!g_ApplicationClosing) mainForm->Perform_EveryThingAfterOnCreate();
    // Once per run, before the window shows: a damaged skin is a broken installation,
    // which the user can only mend by reinstalling; the window meanwhile draws replacements.
    if (!g_ApplicationClosing && !mainForm->SkinProblems.empty())
        ::MessageBoxW(nullptr, Msg_Format(MESSAGE_ZQ7_SKIN_DAMAGED, {Skin_Folder()}).c_str(), ZQ7_TITLE,
                      MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    // The options dialog is built the first time the user opens it, then kept for the rest
    // of the run: building it reads every area's settings and names every drive, which the
    // start does not need. The start needs two settings, read as the dialog would load them.
    std::unique_ptr<TForm_Options> options;
    if (!g_ApplicationClosing) {
        mainForm->ShowOptionsDialog = [&] {
            if (!options) {
                options = std::make_unique<TForm_Options>();
                Options_Set(options.get());
                options->AskYesOrNo = [&](const std::wstring& html, int def) { return mainForm->AskYesOrNo(html, def); };
                options->ShowInfo = [&](const std::wstring& html) { mainForm->Show_Info(html); };
                options->ShowWarning = [&](const std::wstring& html) { mainForm->Show_Warning(html); };
            }
            std::array<std::wstring, 6> captions;
            const wchar_t* labels[] = {L"Label_BreadNavi_Big2", L"Label_BreadNavi_Big5", L"Label_BreadNavi_Big4",
                                       L"Label_BreadNavi_Big6", L"Label_BreadNavi_Big7"};
            for (std::size_t i = 0; i < 5; ++i)
                if (Control* c = mainForm->NavLabel(labels[i])) captions[i + 1] = c->Caption();
            options->Execute(mainForm->CurrentModuleForm ? mainForm->CurrentModuleForm->ClassName() : std::wstring(),
                             captions);
        };
    }
    // The Explorer verbs always carry the current language and program folder while the
    // option is on.
    if (!g_ApplicationClosing && settings::general::ExplorerContextMenu.Read(HKEY_LOCAL_MACHINE, OPTIONS_KEY)) {
        ContextMenu_Caption = MESSAGE_ZQ7_EXPLORERCONTEXTMENU;
        Shell_AddVerbs();
    }
    // The start page chosen in the options opens as its navigation entry's click would.
    if (!g_ApplicationClosing) {
        std::wstring label = Startup_StartPageLabel(Startup_CheckedStartPage(HKEY_LOCAL_MACHINE, OPTIONS_KEY));
        if (Control* c = label.empty() ? nullptr : mainForm->NavLabel(label)) c->Click();
    }
    Stats_AddToCounter(STARTS_COUNTER, 1);
    if (!g_ApplicationClosing) {
        mainForm->Show();
        ::BringWindowToTop(mainForm->Handle());
    }
    ProcessMessages();
    if (!g_ApplicationClosing) ::BringWindowToTop(mainForm->Handle());
    int code = Application_Run(*mainForm);
    Options_Set(nullptr);
    mainForm->ShowOptionsDialog = nullptr;
    options.reset();
    mainForm.reset();
    return code;
}
