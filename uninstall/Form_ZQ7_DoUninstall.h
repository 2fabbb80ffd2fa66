// The uninstall run: the modal wizard that removes what the user picked on a list page
// (confirm, run, leftovers, summary), and the yes/no warning dialog the pages also use.
#pragma once

#include "global_Module.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "ui_component.h"

#include <string>

enum class TUninstallType { uninstallType_Unknown, uninstallType_Software, uninstallType_ToolBars, uninstallType_Apps };

class TForm_DoUninstall : public zq::ui::Form {
public:
    explicit TForm_DoUninstall(TModuleHost& host);
    ~TForm_DoUninstall() override;
    std::wstring ClassName() const override { return L"TForm_DoUninstall"; }

    TUninstallType UNINSTALL_TYP = TUninstallType::uninstallType_Unknown;
    // True until the run starts: the caller refreshes its list only when it is false after
    // the dialog closed.
    bool RESULT_ABORTED_STEP1 = true;

    // Copies the checked rows of the list, or the selected row when none is checked.
    void Add_SourceTree_To_UninstallList(const UninstallNodeList& list, const TTreeData_Uninstall* selected);

private:
    TModuleHost& host_;
};

// Yes/no warning over the pages: true only after "Ja".
bool Warning_Ask(HWND owner, const std::wstring& htmlTop, const std::wstring& htmlMiddle, const std::wstring& htmlBottom);
