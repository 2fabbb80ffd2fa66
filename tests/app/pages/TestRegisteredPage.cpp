// The page's own work goes through its host: a question, the long-run scope around the
// work and a notice afterwards.
#include "TestRegisteredPage.h"

using namespace zq::ui;

TForm_TestRegistered::TForm_TestRegistered(TModuleHost& host) : TModuleForm(host) {
    Name = L"Form_TestRegistered";
    VurnButton_Delete = &Make<TVurnButton>();
    VurnButton_Delete->Name = L"VurnButton_Delete";
    VurnButton_Delete->SetParent(this);
    VurnButton_Delete->SetBounds(16, 16, 120, 29);
    VurnButton_Delete->SetCaption(L"Delete");
    VurnButton_Delete->OnClick = [this](Component*) {
        if (Host().AskYesOrNo(L"Delete?", 7) != 6) return;
        {
            TLongRun run(*this);
            run.Work().Step();
        }
        Host().Show_Info(L"Deleted.");
    };
    VurnButton_AbortDownload = &Make<TVurnButton>();
    VurnButton_AbortDownload->Name = L"VurnButton_AbortDownload";
    VurnButton_AbortDownload->SetParent(this);
    VurnButton_AbortDownload->SetBounds(144, 16, 120, 29);
    VurnButton_AbortDownload->SetCaption(L"Abort download");
    VurnButton_AbortDownload->OnClick = [this](Component*) { VurnButton_AbortDownload->SetEnabled(false); };
}

// The page knows its own stop button: closing the main window presses it.
void TForm_TestRegistered::AbortDownload() { VurnButton_AbortDownload->Click(); }

const TModulePageRegistration<TForm_TestRegistered> registration(L"TESTREGISTERED");
