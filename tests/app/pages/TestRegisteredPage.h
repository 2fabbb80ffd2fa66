// A module page in a library of its own that no test calls into: it must reach the
// program through its registration alone, as every real page does.
#pragma once

#include "global_Module.h"
#include "VurnButton.h"

class TForm_TestRegistered : public TModuleForm {
public:
    explicit TForm_TestRegistered(TModuleHost& host);
    std::wstring ClassName() const override { return L"TForm_TestRegistered"; }
    void AbortDownload() override;

    zq::ui::TVurnButton* VurnButton_Delete = nullptr;
    zq::ui::TVurnButton* VurnButton_AbortDownload = nullptr;
};
