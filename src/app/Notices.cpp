/*
 * Parses the maker's notice files into NoticeInfo and runs the start-up fetch. fetchNotices first
 * reads ad.txt. Only when the picture advert is on does it then read the schedule file and the
 * picture. It reads setup.txt next, and finally requests the visit address. Each stage posts a
 * progress text to startupStatus.
 */
#include "app/Notices.h"

#include "core/SettingsFile.h"
#include "core/TextRoutines.h"

#include <chrono>
#include <thread>

namespace ostrel {
namespace {

// Every value in these files ends at this marker.
constexpr const char* kEnd = "#换行#";

std::string withLineBreaks(const std::string& text)
{
    // A literal backslash-n in the served text becomes a CR LF line break.
    return ReplaceMany(text, {{"\\n", "\r\n"}});
}

} // namespace

void readNoticeFile(const std::string& noticeText, NoticeInfo& info)
{
    info.noticeText = noticeText;
    info.textAdOn = isOn(TextBetween(noticeText, "ad词=", kEnd));
    // Reset first so a stale true is never kept. When the text advert is on, the picture switch is
    // not read and stays false.
    info.pictureAdOn = false;
    if (info.textAdOn)
        info.tipText = TextBetween(noticeText, "ad提示=", kEnd);
    else
        info.pictureAdOn = isOn(TextBetween(noticeText, "ad图=", kEnd));
    info.poemText = withLineBreaks(TextBetween(noticeText, "ad_诗歌=", kEnd));
    info.pictureLink = TextBetween(noticeText, "ad图_超链接=", kEnd);
}

void readPictureSchedule(const std::string& scheduleText, const std::string& todayDigits, NoticeInfo& info)
{
    // An empty todayDigits always picks the defaults. Today's branch is chosen when the digits
    // occur anywhere in the text, not only as a key.
    if (!todayDigits.empty() && scheduleText.find(todayDigits) != std::string::npos) {
        info.pictureAddress = ExtractBetween(scheduleText, todayDigits + "=", kEnd);
        info.tipText = TextBetween(scheduleText, todayDigits + "提示=", kEnd);
    } else {
        info.pictureAddress = ExtractBetween(scheduleText, "def=", kEnd);
        info.tipText = TextBetween(scheduleText, "def提示=", kEnd);
    }
}

void readAnnouncement(const std::string& setupText, NoticeInfo& info)
{
    info.announceSwitch = TextBetween(setupText, "公告=", kEnd);
    info.announceTitle = TextBetween(setupText, "公告标题=", kEnd);
    info.announceBody = withLineBreaks(TextBetween(setupText, "公告内容=", kEnd));
}

void fetchNotices(ShellState& state, const Fetcher& fetch, const ProgressCallback& pictureProgress)
{
    auto post = [&state](const char* text) { state.startupStatus.post(text); };
    if (state.networkReachable) {
        NoticeInfo& info = state.notices;

        post("开始请求网络信息");
        readNoticeFile(fetchServerText(fetch, serverAddress("/tovk/ad.txt")), info);
        if (info.pictureAdOn) {
            // The schedule's address is taken from the notice text itself.
            const std::string schedule = fetchServerText(fetch, TextBetween(info.noticeText, "ad图_地址=", kEnd));
            readPictureSchedule(schedule, TodayDigits(), info);
            post("正在获取网络图片");
            // An empty address skips the download and leaves the bytes empty.
            info.pictureBytes = info.pictureAddress.empty() ? std::string() : fetch(info.pictureAddress, pictureProgress);
        }
        post("网络信息获取完成");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        post("开始读取公告信息");
        readAnnouncement(fetchServerText(fetch, serverAddress("/tovk/setup.txt")), info);
        post("公告信息读取完成");

        post("开始载入统计信息");
        const std::string visit = TextBetween(info.noticeText, "统计地址=", kEnd);
        // The reply is discarded, and the request is skipped when the value is missing or empty.
        if (visit != kFetchFailed && !visit.empty()) fetch(visit, {});
        post("载入统计信息完成");
    }
    post("资源全部载入完成");
    // This is cleared even when the network is unreachable, so anyone waiting on it always sees
    // the end.
    state.startupRunning = false;
}

} // namespace ostrel
