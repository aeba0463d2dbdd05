#pragma once
// Whole-resource HTTP GET used for the maker's notice files, pictures and packages.
#include "core/net/Curl.h"

#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// Receives a percentage from 0 to 100; may be called on a worker thread.
using FetchProgress = std::function<void(int percent)>;

// GET of `address` ("http://host[:port]/path"; "http://" may be left out).  Returns the body, or
// empty bytes on any failure (no connection, an error status, no data for 90 s, cancelled).
// The progress callback sees rising percentages and always a final 100.
std::string WebFetch(std::string_view address, const FetchProgress& progress = {},
                     const net::CancelToken* cancel = nullptr);

// Host, port and object path of an address as WebFetch splits it.
struct FetchTarget {
    bool secure = false;
    std::string host;
    int port = 80;
    std::string path = "/";
};
FetchTarget splitFetchAddress(std::string_view address);

// Percentage after `blocks` blocks of 512 bytes when `announcedLength` bytes were announced.
int fetchPercent(long long blocks, long long announcedLength);

} // namespace ostrel
