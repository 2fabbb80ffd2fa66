// The programs page's sheet and the community's: list filters, daily rating downloads and
// the proxy of the downloads.
#include "OptionsSheets.h"

#include "FormPASSWORD.h"
#include "settings_Uninstall.h"

using namespace zq::ui;
namespace uninstall_set = settings::uninstall;

namespace {

class TProgramsSheets : public TOptionsSheets {
public:
    // Builds one sheet with two system-component flags and two spin edits, each spin beside a
    // label 360 wide.
    explicit TProgramsSheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& s = Sheet(f.TabSheet_ZQ7Software, L"TabSheet_ZQ7Software", L"Programme");
        Check(s, f.CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther,
              L"Systemkomponenten anderer Hersteller anzeigen", 20, 16);
        Check(s, f.CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS, L"Systemkomponenten von Microsoft anzeigen",
              20, 40);
        Label(s, L"Label_ZQ7Software_LatestDays", L"Als kürzlich installiert gelten (Tage):", 20, 80, 360);
        Spin(s, f.AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays, 7, 999, 390, 76);
        Label(s, L"Label_ZQ7Software_MinSize", L"Als groß gelten Programme ab (MB):", 20, 112, 360);
        Spin(s, f.AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize, 10, 999999, 390, 108);
    }

    void Load() override {
        TForm_Options& f = Form();
        // Load and Save cover the same four controls with the same settings. Check boxes are
        // stored with their caption, and spin edits without one.
        Read(*f.CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther);
        Read(*f.CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS);
        Read(*f.AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays);
        Read(*f.AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize);
    }

    void Save() override {
        TForm_Options& f = Form();
        Store(*f.CheckBox_ZQ7Software_ShowSysCompOther, uninstall_set::ShowSysCompOther,
              f.CheckBox_ZQ7Software_ShowSysCompOther->Caption());
        Store(*f.CheckBox_ZQ7Software_ShowSysCompMS, uninstall_set::ShowSysCompMS, f.CheckBox_ZQ7Software_ShowSysCompMS->Caption());
        Store(*f.AdvSpinEdit_ZQ7Software_LatestDays, uninstall_set::LatestDays);
        Store(*f.AdvSpinEdit_ZQ7Software_MinSize, uninstall_set::MinSize);
    }
};

class TCommunitySheets : public TOptionsSheets {
public:
    // Builds one sheet with five daily-download flags, a hidden upload flag, and the proxy flag
    // with host, port and login edits.
    explicit TCommunitySheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& s = Sheet(f.TabSheet_Community, L"TabSheet_Community", L"Community");
        Check(s, f.CheckBox_Community_AutoDownloadDB, uninstall_set::AutoDownloadDB,
              L"Bewertungen der Programme täglich herunterladen", 20, 16);
        Check(s, f.CheckBox_AutoDownload_Apps, uninstall_set::AutoDownloadApps,
              L"Bewertungen der Windows-Apps täglich herunterladen", 20, 40);
        Check(s, f.CheckBox_AutoDownload_ToolBars, uninstall_set::AutoDownloadToolBars,
              L"Bewertungen der Browser-Erweiterungen täglich herunterladen", 20, 64);
        Check(s, f.CheckBox_AutoDownload_SM_ZQ7, uninstall_set::AutoDownloadServices,
              L"Bewertungen der Dienste täglich herunterladen", 20, 88);
        Check(s, f.CheckBox_AutoDownload_ST_ZQ7, uninstall_set::AutoDownloadStartup,
              L"Bewertungen der Autostart-Einträge täglich herunterladen", 20, 112);
        Check(s, f.CheckBox_Community_AutoUpload, uninstall_set::AutoUpload, L"Eigene Bewertungen automatisch senden", 20, 136);
        // The box is hidden but still listed in Boxes(), so a save writes back the value the load
        // put in.
        f.CheckBox_Community_AutoUpload->SetVisible(false);
        Check(s, f.CheckBox_UseProxy, uninstall_set::UseProxy, L"Proxyserver verwenden", 20, 160);
        Label(s, L"Label_Host", L"Server:", 40, 192, 120);
        // Each proxy edit is named after its setting's Name.
        EditBox(s, f.Edit_Host, uninstall_set::ProxyHost.Name, 170, 188, 240);
        Label(s, L"Label_Port", L"Port:", 430, 192, 50);
        EditBox(s, f.Edit_Port, uninstall_set::ProxyPort.Name, 480, 188, 70);
        Check(s, f.CheckBox_ProxyAuth, uninstall_set::ProxyAuth, L"Der Proxyserver verlangt eine Anmeldung", 40, 224);
        Label(s, L"Label_Username", L"Benutzername:", 40, 256, 120);
        EditBox(s, f.Edit_Username, uninstall_set::ProxyUser.Name, 170, 252, 240);
        Label(s, L"Label_Passwort", L"Kennwort:", 40, 288, 120);
        EditBox(s, f.Edit_Passwort, uninstall_set::ProxyPassword.Name, 170, 284, 240);
    }

    void Load() override {
        // The eight flags go through Boxes(); the four edits are handled one by one below.
        for (const auto& [box, setting] : Boxes()) Read(*box, *setting);
        TForm_Options& f = Form();
        Read(*f.Edit_Host, uninstall_set::ProxyHost);
        Read(*f.Edit_Port, uninstall_set::ProxyPort);
        Read(*f.Edit_Username, uninstall_set::ProxyUser);
        Read(*f.Edit_Passwort, uninstall_set::ProxyPassword);
    }

    void Save() override {
        // Each flag is stored with its box's caption.
        for (const auto& [box, setting] : Boxes()) Store(*box, *setting, box->Caption());
        TForm_Options& f = Form();
        Store(*f.Edit_Host, uninstall_set::ProxyHost);
        Store(*f.Edit_Port, uninstall_set::ProxyPort);
        Store(*f.Edit_Username, uninstall_set::ProxyUser);
        Store(*f.Edit_Passwort, uninstall_set::ProxyPassword);
    }

private:
    // Pairs each of the eight check boxes with its setting, and Load and Save both walk this list.
    // A new flag on the sheet needs an entry here to be read and stored.
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> Boxes() const {
        TForm_Options& f = Form();
        return {{f.CheckBox_Community_AutoDownloadDB, &uninstall_set::AutoDownloadDB},
                {f.CheckBox_AutoDownload_Apps, &uninstall_set::AutoDownloadApps},
                {f.CheckBox_AutoDownload_ToolBars, &uninstall_set::AutoDownloadToolBars},
                {f.CheckBox_AutoDownload_SM_ZQ7, &uninstall_set::AutoDownloadServices},
                {f.CheckBox_AutoDownload_ST_ZQ7, &uninstall_set::AutoDownloadStartup},
                {f.CheckBox_Community_AutoUpload, &uninstall_set::AutoUpload},
                {f.CheckBox_UseProxy, &uninstall_set::UseProxy},
                {f.CheckBox_ProxyAuth, &uninstall_set::ProxyAuth}};
    }
};

// The programs and community values are read first and stored right after the general ones.
const TOptionsSheetRegistration<TProgramsSheets> programs(9, L"programs", /*tab*/ 10, /*load*/ 10, /*save*/ 20);
// Load value 11 and save value 21 put community just after programs at 10 and 20. Its tab value 30
// follows programs at 10 and logging at 20 among the registrations sharing 9.
const TOptionsSheetRegistration<TCommunitySheets> community(9, L"community", /*tab*/ 30, /*load*/ 11, /*save*/ 21);

} // namespace
