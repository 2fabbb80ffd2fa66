// The programs page's sheet and the community's: list filters, daily rating downloads and
// the proxy of the downloads.
#include "OptionsSheets.h"

#include "FormPASSWORD.h"
#include "settings_Uninstall.h"

using namespace zq::ui;
namespace set = settings::uninstall;

namespace {

class TProgramsSheets : public TOptionsSheets {
public:
    explicit TProgramsSheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& s = Sheet(f.TabSheet_ZQ7Software, L"TabSheet_ZQ7Software", L"Programme");
        Check(s, f.CheckBox_ZQ7Software_ShowSysCompOther, set::ShowSysCompOther,
              L"Systemkomponenten anderer Hersteller anzeigen", 20, 16);
        Check(s, f.CheckBox_ZQ7Software_ShowSysCompMS, set::ShowSysCompMS, L"Systemkomponenten von Microsoft anzeigen",
              20, 40);
        Label(s, L"Label_ZQ7Software_LatestDays", L"Als kürzlich installiert gelten (Tage):", 20, 80, 360);
        Spin(s, f.AdvSpinEdit_ZQ7Software_LatestDays, set::LatestDays, 7, 999, 390, 76);
        Label(s, L"Label_ZQ7Software_MinSize", L"Als groß gelten Programme ab (MB):", 20, 112, 360);
        Spin(s, f.AdvSpinEdit_ZQ7Software_MinSize, set::MinSize, 10, 999999, 390, 108);
    }

    void Load() override {
        TForm_Options& f = Form();
        Read(*f.CheckBox_ZQ7Software_ShowSysCompOther, set::ShowSysCompOther);
        Read(*f.CheckBox_ZQ7Software_ShowSysCompMS, set::ShowSysCompMS);
        Read(*f.AdvSpinEdit_ZQ7Software_LatestDays, set::LatestDays);
        Read(*f.AdvSpinEdit_ZQ7Software_MinSize, set::MinSize);
    }

    void Save() override {
        TForm_Options& f = Form();
        Store(*f.CheckBox_ZQ7Software_ShowSysCompOther, set::ShowSysCompOther,
              f.CheckBox_ZQ7Software_ShowSysCompOther->Caption());
        Store(*f.CheckBox_ZQ7Software_ShowSysCompMS, set::ShowSysCompMS, f.CheckBox_ZQ7Software_ShowSysCompMS->Caption());
        Store(*f.AdvSpinEdit_ZQ7Software_LatestDays, set::LatestDays);
        Store(*f.AdvSpinEdit_ZQ7Software_MinSize, set::MinSize);
    }
};

class TCommunitySheets : public TOptionsSheets {
public:
    explicit TCommunitySheets(TForm_Options& form) : TOptionsSheets(form) {
        TForm_Options& f = Form();
        TTabSheet& s = Sheet(f.TabSheet_Community, L"TabSheet_Community", L"Community");
        Check(s, f.CheckBox_Community_AutoDownloadDB, set::AutoDownloadDB,
              L"Bewertungen der Programme täglich herunterladen", 20, 16);
        Check(s, f.CheckBox_AutoDownload_Apps, set::AutoDownloadApps,
              L"Bewertungen der Windows-Apps täglich herunterladen", 20, 40);
        Check(s, f.CheckBox_AutoDownload_ToolBars, set::AutoDownloadToolBars,
              L"Bewertungen der Browser-Erweiterungen täglich herunterladen", 20, 64);
        Check(s, f.CheckBox_AutoDownload_SM_ZQ7, set::AutoDownloadServices,
              L"Bewertungen der Dienste täglich herunterladen", 20, 88);
        Check(s, f.CheckBox_AutoDownload_ST_ZQ7, set::AutoDownloadStartup,
              L"Bewertungen der Autostart-Einträge täglich herunterladen", 20, 112);
        Check(s, f.CheckBox_Community_AutoUpload, set::AutoUpload, L"Eigene Bewertungen automatisch senden", 20, 136);
        f.CheckBox_Community_AutoUpload->SetVisible(false);
        Check(s, f.CheckBox_UseProxy, set::UseProxy, L"Proxyserver verwenden", 20, 160);
        Label(s, L"Label_Host", L"Server:", 40, 192, 120);
        EditBox(s, f.Edit_Host, set::ProxyHost.Name, 170, 188, 240);
        Label(s, L"Label_Port", L"Port:", 430, 192, 50);
        EditBox(s, f.Edit_Port, set::ProxyPort.Name, 480, 188, 70);
        Check(s, f.CheckBox_ProxyAuth, set::ProxyAuth, L"Der Proxyserver verlangt eine Anmeldung", 40, 224);
        Label(s, L"Label_Username", L"Benutzername:", 40, 256, 120);
        EditBox(s, f.Edit_Username, set::ProxyUser.Name, 170, 252, 240);
        Label(s, L"Label_Passwort", L"Kennwort:", 40, 288, 120);
        EditBox(s, f.Edit_Passwort, set::ProxyPassword.Name, 170, 284, 240);
    }

    void Load() override {
        for (const auto& [box, setting] : Boxes()) Read(*box, *setting);
        TForm_Options& f = Form();
        Read(*f.Edit_Host, set::ProxyHost);
        Read(*f.Edit_Port, set::ProxyPort);
        Read(*f.Edit_Username, set::ProxyUser);
        Read(*f.Edit_Passwort, set::ProxyPassword);
    }

    void Save() override {
        for (const auto& [box, setting] : Boxes()) Store(*box, *setting, box->Caption());
        TForm_Options& f = Form();
        Store(*f.Edit_Host, set::ProxyHost);
        Store(*f.Edit_Port, set::ProxyPort);
        Store(*f.Edit_Username, set::ProxyUser);
        Store(*f.Edit_Passwort, set::ProxyPassword);
    }

private:
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> Boxes() const {
        TForm_Options& f = Form();
        return {{f.CheckBox_Community_AutoDownloadDB, &set::AutoDownloadDB},
                {f.CheckBox_AutoDownload_Apps, &set::AutoDownloadApps},
                {f.CheckBox_AutoDownload_ToolBars, &set::AutoDownloadToolBars},
                {f.CheckBox_AutoDownload_SM_ZQ7, &set::AutoDownloadServices},
                {f.CheckBox_AutoDownload_ST_ZQ7, &set::AutoDownloadStartup},
                {f.CheckBox_Community_AutoUpload, &set::AutoUpload},
                {f.CheckBox_UseProxy, &set::UseProxy},
                {f.CheckBox_ProxyAuth, &set::ProxyAuth}};
    }
};

// The programs and community values are read first and stored right after the general ones.
const TOptionsSheetRegistration<TProgramsSheets> programs(9, L"programs", /*tab*/ 10, /*load*/ 10, /*save*/ 20);
const TOptionsSheetRegistration<TCommunitySheets> community(9, L"community", /*tab*/ 30, /*load*/ 11, /*save*/ 21);

} // namespace
