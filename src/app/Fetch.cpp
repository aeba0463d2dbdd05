#include "app/Fetch.h"

#include "core/Gbk.h"
#include "core/InstallSettings.h"
#include "core/TextRoutines.h"
#include "core/net/WebFetch.h"

namespace ostrel {

Fetcher defaultFetcher()
{
    return [](const std::string& address, const ProgressCallback& progress) { return WebFetch(address, progress); };
}

std::string fetchServerText(const Fetcher& fetch, const std::string& address)
{
    // A value read from a server file that was never there is "获取失败": nothing to fetch.
    if (address.empty() || address == kFetchFailed || !fetch) return {};
    return gbk::roundTrip(fetch(address, {}));
}

std::string serverAddress(const char* path) { return updateServer() + path; }

} // namespace ostrel
