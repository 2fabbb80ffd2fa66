// The module catalogue: the one table of page classes, and what each module code is called
// and shown as.
#include "global_Module.h"

#include "ProjectMessages.h"
#include "VurnThreadTimer.h"
#include "global.h"
#include "vurn_apptools2.h"

TModuleClassTable& Module_Pages() {
    // Built on first use: pages register from their units' static objects, in whatever
    // order the program's units are initialised.
    static TModuleClassTable table;
    return table;
}

TDialogClassTable& Module_Dialogs() {
    static TDialogClassTable table;
    return table;
}

TAreaDialogs& Module_AreaDialogs() {
    static TAreaDialogs dialogs;
    return dialogs;
}

namespace {

struct TModuleEntry {
    const wchar_t* Code;
    const std::wstring* Name;         // null: the module has no name of its own
    int StripeIndex;
    const std::wstring* Description;  // null: no description
};

constexpr int kNoCell = 255;

// Pointers to the message variables, not their texts: a language loaded later is seen.
const TModuleEntry* FindModule(const std::wstring& code) {
    static const TModuleEntry entries[] = {
        {L"OPTIONS", &MESSAGE_MODULE_OPTIONS, 23, &MESSAGEHTML_MODULE_DESC_OPTIONS_BM14},
        {L"BACKUPS", &MESSAGE_MODULE_BACKUPS, 29, &MESSAGEHTML_MODULE_DESC_BACKUPS_BM14},
        {L"RATGEBER", nullptr, 40, nullptr},
        {L"TASKPLANER", nullptr, 55, nullptr},
        {L"OCO", &MESSAGE_MODULNAME_OCO, 84, nullptr},
        {L"DC", &MESSAGE_MODULNAME_DC, 85, &MESSAGEHTML_MODULE_DESC_DC_BM14},
        {L"RC", &MESSAGE_MODULNAME_RC, 86, &MESSAGEHTML_MODULE_DESC_RC_BM14},
        {L"IC", &MESSAGE_MODULNAME_IC, 87, &MESSAGEHTML_MODULE_DESC_IC_BM14},
        {L"DEFRAG", &MESSAGE_MODULNAME_DEFRAG_BM15, 88, nullptr},
        {L"SM", &MESSAGE_MODULNAME_SM, 89, &MESSAGEHTML_MODULE_DESC_SM_BM15},
        {L"ST", &MESSAGE_MODULNAME_ST, 90, &MESSAGEHTML_MODULE_DESC_ST_BM14},
        {L"PM", &MESSAGE_MODULNAME_PM, 91, nullptr},
        {L"IT", &MESSAGE_MODULNAME_IT, 92, nullptr},
        {L"AS", &MESSAGE_MODULNAME_AS, 93, nullptr},
        {L"FW", &MESSAGE_MODULNAME_FW, 94, nullptr},
        {L"TW", &MESSAGE_MODULNAME_TW, 96, nullptr},
        {L"IS", &MESSAGE_MODULNAME_IS, 97, nullptr},
        {L"CM", &MESSAGE_MODULNAME_CM, 98, &MESSAGEHTML_MODULE_DESC_CM_BM14},
        {L"FA", &MESSAGE_MODULNAME_FA, 99, &MESSAGEHTML_MODULE_DESC_FA_BM14},
        {L"UNINSTALL", &MESSAGE_MODULNAME_UNINSTALL, 100, nullptr},
        {L"DS", &MESSAGE_MODULNAME_DS, 101, nullptr},
        // The disk space explorer's second code: its name, but no icon of its own.
        {L"DSP", &MESSAGE_MODULNAME_DS, kNoCell, nullptr},
        {L"SI", &MESSAGE_MODULNAME_SI, 102, nullptr},
        {L"SB", &MESSAGE_MODULNAME_SB, 103, nullptr},
        {L"DD", &MESSAGE_MODULNAME_DD, 104, nullptr},
        {L"UNDELETER", &MESSAGE_MODULNAME_UNDELETER, 105, &MESSAGEHTML_MODULE_DESC_UNDELETER_BM14},
        {L"REGDEFRAG", &MESSAGE_MODULNAME_REGDEFRAG, 196, nullptr},
        {L"SMART", &MESSAGE_MODULNAME_SMART, 197, nullptr},
        {L"FONTS", &MESSAGE_MODULNAME_FONTS, 203, nullptr},
        {L"RP", &MESSAGE_MODULNAME_RP, 204, nullptr},
        {L"LNKS", &MESSAGE_MODULNAME_LNKS, 205, nullptr},
        {L"DF", &MESSAGE_MODULNAME_DF, 206, nullptr},
        {L"RIGHTS", &MESSAGE_MODULNAME_RIGHTS, 52, nullptr},
        {L"HDDBENCHMARK", &MESSAGE_MODULNAME_HDDBENCHMARK, 218, nullptr},
        {L"FM", &MESSAGE_MODULNAME_FM, 219, nullptr},
        {L"ASWIN10", &MESSAGE_MODULNAME_ASWIN10, 221, nullptr},
        {L"SSD", &MESSAGE_MODULNAME_SSD, 222, nullptr},
        {L"TOOLBARS", &MESSAGE_MODULENAME_TOOLBARS, 226, nullptr},
    };
    for (const TModuleEntry& e : entries)
        if (code == e.Code) return &e;
    return nullptr;
}

} // namespace

std::wstring Module_DisplayName(const std::wstring& moduleCode) {
    const TModuleEntry* e = FindModule(moduleCode);
    return e && e->Name ? *e->Name : std::wstring();
}

int Module_StripeIndex(const std::wstring& moduleCode) {
    const TModuleEntry* e = FindModule(moduleCode);
    return e ? e->StripeIndex : kNoCell;
}

std::wstring Module_Description(const std::wstring& moduleCode) {
    const TModuleEntry* e = FindModule(moduleCode);
    return e && e->Description ? *e->Description : std::wstring();
}

std::wstring Module_RegistrationErrors() {
    std::wstring errors;
    for (const std::wstring& code : Module_Pages().Duplicates())
        errors += L"Two module pages are registered under the code \"" + code + L"\".\n";
    for (const std::wstring& name : Module_Dialogs().Duplicates())
        errors += L"Two dialogs are registered under the name \"" + name + L"\".\n";
    return errors;
}

// ---------------------------------------------------------------- places

TPagePlaces TPagePlaces::Product() {
    TPagePlaces p;
    p.OptionsRoot = HKEY_LOCAL_MACHINE;
    p.OptionsKey = OPTIONS_KEY;
    p.DataFolder = g_Folders.DataFolder;
    p.LogsFolder = g_Folders.LogsFolder;
    p.OldLogsFolder = g_Folders.OldLogsFolder;
    p.RawLogsFolder = g_Folders.RawLogsFolder;
    p.BackupsFolder = App_System().ProgramFolder + L"\\Backups";
    p.ProgramFolder = App_System().ProgramFolder;
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    p.TempFolder.assign(temp, n > MAX_PATH ? 0 : n);
    return p;
}

// ---------------------------------------------------------------- long-run scope

namespace {

// Pages switch their one-shot timers off in the tick, so one still on is work not yet begun.
bool ThreadTimerPending(const zq::ui::Component& owner) {
    for (const auto& c : owner.Components()) {
        const auto* timer = dynamic_cast<const zq::ui::TVurnThreadTimer*>(c.get());
        if ((timer && timer->Enabled()) || ThreadTimerPending(*c)) return true;
    }
    return false;
}

} // namespace

bool TModuleForm::Settled() const { return !Busy() && !ThreadTimerPending(*this); }

TModuleForm::TLongRun::TLongRun(TModuleForm& page) : page_(page) {
    outermost_ = page_.longRuns_++ == 0;
    if (outermost_) {
        // A close that came before this run still stops it: the abort flag stays set.
        page_.stop_ = false;
        wasUnlocked_ = page_.Host().Modulwechsel_Enabled();
        if (wasUnlocked_) page_.Host().EnableDisable_Modulwechsel(false);
    }
    work_.SetStopFlag(&page_.stop_);
}

TModuleForm::TLongRun::~TLongRun() {
    if (--page_.longRuns_ != 0) return;
    if (wasUnlocked_) page_.Host().EnableDisable_Modulwechsel(true);
    page_.Host().LongRunEnded(page_);
}
