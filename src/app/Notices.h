#pragma once
// The start-up worker: fetches the maker's notice files from the update server into NoticeInfo
// and posts its progress texts to the start-up status slot.
#include "app/Fetch.h"
#include "app/ShellState.h"

#include <string>

namespace ostrel {

// Runs the whole worker routine on the calling thread.  `pictureProgress` receives the progress of
// the advert picture download.  Clears state.startupRunning as its last step.
void fetchNotices(ShellState& state, const Fetcher& fetch, const ProgressCallback& pictureProgress = {});

// Reads the notice file (already converted) into `info`: the advert switches, the poem, the link
// and, with the text advert, the tip.  Does not fetch anything.
void readNoticeFile(const std::string& noticeText, NoticeInfo& info);

// Reads the picture schedule file: the picture address and tip of today (`todayDigits`), or the
// default ones when today's digits do not occur in it.
void readPictureSchedule(const std::string& scheduleText, const std::string& todayDigits, NoticeInfo& info);

// Reads the announcement file into announceSwitch, announceTitle and announceBody.
void readAnnouncement(const std::string& setupText, NoticeInfo& info);

} // namespace ostrel
