// The community's sheet: daily rating downloads and the proxy of the downloads, which the
// pages of several areas read.
#include "OptionsSheets.h"

#include "FormOptions.h"
#include "FormPASSWORD.h"
#include "settings_Community.h"

using namespace zq::ui;
namespace community_set = settings::community;

namespace {

// Builds the community tab and moves values between its controls and the community settings. The
// eight check boxes go through the shared Boxes list, while the four proxy fields are handled one
// by one.
class TCommunitySheets : public TOptionsSheets {
public:
    // Lays out one tab: the boxes stand 24 pixels apart from y 16 to 160. The proxy rows below are
    // indented to x 40, under the proxy box. Each edit box is named after the setting it holds.
    explicit TCommunitySheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& s = Sheet(f.TabSheet_Community, L"TabSheet_Community", L"Community");
        Check(s, f.CheckBox_Community_AutoDownloadDB, community_set::AutoDownloadDB,
              L"Bewertungen der Programme täglich herunterladen", 20, 16);
        Check(s, f.CheckBox_AutoDownload_Apps, community_set::AutoDownloadApps,
              L"Bewertungen der Windows-Apps täglich herunterladen", 20, 40);
        Check(s, f.CheckBox_AutoDownload_ToolBars, community_set::AutoDownloadToolBars,
              L"Bewertungen der Browser-Erweiterungen täglich herunterladen", 20, 64);
        Check(s, f.CheckBox_AutoDownload_SM_ZQ7, community_set::AutoDownloadServices,
              L"Bewertungen der Dienste täglich herunterladen", 20, 88);
        Check(s, f.CheckBox_AutoDownload_ST_ZQ7, community_set::AutoDownloadStartup,
              L"Bewertungen der Autostart-Einträge täglich herunterladen", 20, 112);
        Check(s, f.CheckBox_Community_AutoUpload, community_set::AutoUpload, L"Eigene Bewertungen automatisch senden", 20, 136);
        // The upload box is hidden but stays in Boxes, so Load and Save still carry its stored
        // value through unchanged.
        f.CheckBox_Community_AutoUpload->SetVisible(false);
        Check(s, f.CheckBox_UseProxy, community_set::UseProxy, L"Proxyserver verwenden", 20, 160);
        Label(s, L"Label_Host", L"Server:", 40, 192, 120);
        // Host and port are edited as text and go through Read and Store with their own settings,
        // not through Boxes.
        EditBox(s, f.Edit_Host, community_set::ProxyHost.Name, 170, 188, 240);
        Label(s, L"Label_Port", L"Port:", 430, 192, 50);
        EditBox(s, f.Edit_Port, community_set::ProxyPort.Name, 480, 188, 70);
        Check(s, f.CheckBox_ProxyAuth, community_set::ProxyAuth, L"Der Proxyserver verlangt eine Anmeldung", 40, 224);
        Label(s, L"Label_Username", L"Benutzername:", 40, 256, 120);
        EditBox(s, f.Edit_Username, community_set::ProxyUser.Name, 170, 252, 240);
        Label(s, L"Label_Passwort", L"Kennwort:", 40, 288, 120);
        EditBox(s, f.Edit_Passwort, community_set::ProxyPassword.Name, 170, 284, 240);
    }

    void Load() override {
        for (const auto& [box, setting] : Boxes()) Read(*box, *setting);
        TForm_Options& f = Options_Dialog(Form());
        Read(*f.Edit_Host, community_set::ProxyHost);
        Read(*f.Edit_Port, community_set::ProxyPort);
        Read(*f.Edit_Username, community_set::ProxyUser);
        Read(*f.Edit_Passwort, community_set::ProxyPassword);
    }

    void Save() override {
        // The boxes are stored with their captions as labels; the four edits are stored without
        // one.
        for (const auto& [box, setting] : Boxes()) Store(*box, *setting, box->Caption());
        TForm_Options& f = Options_Dialog(Form());
        Store(*f.Edit_Host, community_set::ProxyHost);
        Store(*f.Edit_Port, community_set::ProxyPort);
        Store(*f.Edit_Username, community_set::ProxyUser);
        Store(*f.Edit_Passwort, community_set::ProxyPassword);
    }

private:
    // Pairs each check box with its setting in one fixed list that Load and Save both walk. A box
    // made in the constructor but missing here is never read or stored. The list is rebuilt on
    // each call from the form's current pointers.
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> Boxes() const {
        TForm_Options& f = Options_Dialog(Form());
        return {{f.CheckBox_Community_AutoDownloadDB, &community_set::AutoDownloadDB},
                {f.CheckBox_AutoDownload_Apps, &community_set::AutoDownloadApps},
                {f.CheckBox_AutoDownload_ToolBars, &community_set::AutoDownloadToolBars},
                {f.CheckBox_AutoDownload_SM_ZQ7, &community_set::AutoDownloadServices},
                {f.CheckBox_AutoDownload_ST_ZQ7, &community_set::AutoDownloadStartup},
                {f.CheckBox_Community_AutoUpload, &community_set::AutoUpload},
                {f.CheckBox_UseProxy, &community_set::UseProxy},
                {f.CheckBox_ProxyAuth, &community_set::ProxyAuth}};
    }
};

// Read and stored right after the programs sheet's values.
const TOptionsSheetRegistration<TCommunitySheets> communityRegistration(9, L"community", /*tab*/ 30, /*load*/ 11, /*save*/ 21);

} // namespace
