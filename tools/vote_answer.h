// The notice the autostart and service pages show for the rating service's answer to a
// vote: thanks, already voted, or refused; nothing for an answer they do not know.
#pragma once

#include "ProjectMessages.h"
#include "global_Module.h"
#include "nogui_Rating.h"

inline void ShowVoteAnswer(TModuleHost& host, TRatingHelper::VoteAnswer answer) {
    switch (answer) {
    case TRatingHelper::VoteAnswer::Thanks: host.Show_Info(MESSAGEHTML_RATINGDIALOG_ERROR200); break;
    case TRatingHelper::VoteAnswer::AlreadyVoted: host.Show_Warning(MESSAGEHTML_RATINGDIALOG_ERROR300); break;
    case TRatingHelper::VoteAnswer::Refused: host.Show_Error(MESSAGEHTML_RATINGDIALOG_ERROR500); break;
    case TRatingHelper::VoteAnswer::None: break;
    }
}
