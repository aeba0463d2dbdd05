#pragma once
// Fixtures shared by the updater tests: a temporary folder, packages made with libzip and signed
// with a key pair of the test's own, the recording platform and a loopback server for /tovk/.
#include "FakePlatform.h"

#include <httplib.h>
#include <sodium.h>
#include <zip.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::updater::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "ostrel-upd-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every path below `root` (relative) with its content or link target: a snapshot to compare.
// The programs' support logs (logs/) grow on every run and are no part of an installation.
inline std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (rel == "logs" || rel.rfind("logs/", 0) == 0) continue;
        if (e.is_symlink()) out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) out[rel] = "<dir>";
        else out[rel] = readFile(e.path().string());
    }
    return out;
}

struct ZipEntry {
    std::string name;
    std::string content;                 // link target for links
    enum Kind { File, Folder, Link } kind = File;
    unsigned mode = 0644;
    bool stored = false;                 // kept uncompressed
    bool localName = false;              // name bytes stored as given, without the UTF-8 flag
    bool noAttributes = false;           // made on a system without Unix attributes
};

// The entries with the version entry every package carries.
inline std::vector<ZipEntry> versioned(std::vector<ZipEntry> entries, const std::string& version = "1.84")
{
    entries.push_back({"update-version.txt", version + "\r\n"});
    return entries;
}

inline void makeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.kind == ZipEntry::Folder) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip takes ownership of a copy, but not of an empty one.
            char* copy = nullptr;
            if (!e.content.empty()) {
                copy = static_cast<char*>(std::malloc(e.content.size()));
                std::memcpy(copy, e.content.data(), e.content.size());
            }
            zip_source_t* src = zip_source_buffer(z, copy, e.content.size(), copy ? 1 : 0);
            index = zip_file_add(z, e.name.c_str(), src,
                                 (e.localName ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8) | ZIP_FL_OVERWRITE);
        }
        if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(z));
        if (e.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        const unsigned type = e.kind == ZipEntry::Link ? S_IFLNK : e.kind == ZipEntry::Folder ? S_IFDIR : S_IFREG;
        if (e.noAttributes)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0);
        else
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>((type | e.mode) << 16));
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
}

// Copies a folder tree, links as links.
inline void copyTree(const std::string& from, const std::string& to)
{
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Runs `work` in a child process, which the work ends with SIGKILL at the moment it chooses (as a
// power cut would); true when the child was indeed killed.
template <class Work> bool runUntilKilled(Work work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KeyPair {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair()
    {
        if (sodium_init() < 0) throw std::runtime_error("sodium");
        crypto_sign_keypair(pk, sk);
    }
    std::string publicHex() const
    {
        char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
        return hex;
    }
    std::string sign(const std::string& bytes) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
        return std::string(reinterpret_cast<char*>(sig), sizeof sig);
    }
};

// The recording fake, with the windows and programs that are running and can be ended.
class UpdaterPlatform : public FakePlatform {
public:
    std::vector<std::string> runningTitles;
    std::vector<std::string> runningPrograms;
    std::vector<std::string> stuck;          // running and cannot be ended

    bool isRunning(const std::string& name) override
    {
        FakePlatform::isRunning(name);
        for (const auto* list : {&runningTitles, &runningPrograms, &stuck})
            if (std::find(list->begin(), list->end(), name) != list->end()) return true;
        return false;
    }

    bool endProcessByProgram(const std::string& name) override
    {
        FakePlatform::endProcessByProgram(name);
        return take(runningPrograms, name);
    }
    bool endProcessByWindowTitle(const std::string& title) override
    {
        FakePlatform::endProcessByWindowTitle(title);
        return take(runningTitles, title);
    }
    // The calls that act on the system, as "operation first-argument".
    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const auto& call : calls()) {
            if (call.op == "temporaryFolder") continue;
            out.push_back(call.args.empty() ? call.op : call.op + " " + call.args.front());
        }
        return out;
    }

private:
    static bool take(std::vector<std::string>& list, const std::string& name)
    {
        const auto it = std::find(list.begin(), list.end(), name);
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    }
};

// A loopback HTTP server of half-sent answers: /hold/<n> announces n bytes, sends the first half
// at once and the rest never; /cut/<n> sends three bytes and drops the connection.  It also serves
// the files of a folder under /tovk/, the same through a redirect under /moved/, and the same
// under /stall/ except that a signature (".sig") never comes.
class PackageServer {
public:
    explicit PackageServer(const std::string& folder)
    {
        m_server.set_mount_point("/tovk", folder);
        m_server.Get(R"(/moved/(.+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("/tovk/" + req.matches[1].str());
        });
        m_server.Get(R"(/stall/(.+))", [this, folder](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1].str();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0) {
                ++m_stalled;
                waitForShutdown();
                return;
            }
            res.set_content(readFile(folder + "/" + name), "application/octet-stream");
        });
        m_server.Get(R"(/hold/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::size_t size = std::stoul(req.matches[1]);
            res.set_content_provider(size, "application/octet-stream",
                                     [this, size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= size / 2) {
                                             waitForShutdown();
                                             return false;
                                         }
                                         const std::size_t n = offset < size / 2 ? size / 2 - offset : size - offset;
                                         std::string chunk(n, 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                     });
        });
        m_server.Get(R"(/cut/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Announces n bytes, sends a few and drops the connection.
            const std::size_t size = std::stoul(req.matches[1]);
            res.set_content_provider(size, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write("abc", 3);
                                         return true;
                                     });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~PackageServer()
    {
        shutdown();
        m_server.stop();
        m_thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Requests held under /stall/ so far.
    int stalled() const { return m_stalled.load(); }
    void shutdown()
    {
        std::lock_guard lock(m_mutex);
        m_down = true;
        m_cv.notify_all();
    }

private:
    void waitForShutdown()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_down; });
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_down = false;
    std::atomic<int> m_stalled{0};
};

} // namespace ostrel::updater::testing
