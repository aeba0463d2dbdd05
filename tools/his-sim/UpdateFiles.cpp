// The maker's update server: a file under /tovk/ is served as stored, from the extra folder
// (setExtraFolder) first, then from the fixture folder tovk/; a path that leaves them is not found.
#include "SimulatorImpl.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ostrel::sim {

Response HisSimulator::Impl::serveFile(const std::string& relative)
{
    Response res = notFound();
    const std::string decoded = urlDecode(relative.substr(0, relative.find('?')));
    if (decoded.empty() || decoded.find("..") != std::string::npos || decoded.front() == '/') return res;
    std::string extra;
    {
        std::lock_guard lock(mutex);
        extra = extraFolder;
    }
    for (const std::string& root : {extra, (fs::path(dataDir) / "tovk").string()}) {
        if (root.empty()) continue;
        const fs::path file = fs::path(root) / decoded;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        res.status = 200;
        res.reason = "OK";
        res.body = bytes.str();
        const std::string ext = file.extension().string();
        res.contentType = ext == ".txt" ? "text/plain" : ext == ".png" ? "image/png"
                        : ext == ".jpg" ? "image/jpeg" : "application/octet-stream";
        return res;
    }
    return res;
}

} // namespace ostrel::sim
