#pragma once
// How the shell fetches a whole file from the update server: the address and an optional
// progress callback (percent 0..100) in, the body bytes out (empty on any failure).
#include <functional>
#include <string>

namespace ostrel {

using ProgressCallback = std::function<void(int percent)>;
using Fetcher = std::function<std::string(const std::string& address, const ProgressCallback& progress)>;

// The fetcher used by the program (HTTP GET through the network layer).
Fetcher defaultFetcher();

// Fetches a server text file and gives it back as the program's text: decoded from UTF-8 with
// every character the GBK code page lacks turned into '?', ending at the first NUL.
std::string fetchServerText(const Fetcher& fetch, const std::string& address);

// updateServer() + path, for example serverAddress("/tovk/ad.txt").
std::string serverAddress(const char* path);

} // namespace ostrel
