// update-sign: makes the signing key of the update server and signed update packages.
//
//   update-sign keygen <secret-key-file>        new key pair; prints the public key (hex)
//   update-sign public <secret-key-file>        prints the public key of an existing secret key
//   update-sign pack <secret-key-file> <version> <folder> <package.zip>
//                                               packs the folder's files with the version inside
//                                               and writes <package.zip>.sig beside the package
//   update-sign sign <secret-key-file> <file>   writes <file>.sig (hex) for a package made elsewhere
//
// The secret key file holds the key as hex and is created readable by its owner only; keygen never
// overwrites one.  Keep it off the update server: only the public key goes into the run folder's
// data.ini (section 安装配置, key 更新公钥).
#include <sodium.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The entry every package carries at its root with its version; the updater reads it.
constexpr const char* kVersionEntry = "update-version.txt";

int fail(const std::string& text)
{
    std::fprintf(stderr, "update-sign: %s\n", text.c_str());
    return 1;
}

std::string hex(const unsigned char* bytes, std::size_t size)
{
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A new file readable by its owner only; never replaces an existing one.
bool writeNewPrivate(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool loadSecretKey(const std::string& path, unsigned char (&sk)[crypto_sign_SECRETKEYBYTES])
{
    std::string text;
    if (!readFile(path, text)) return false;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t length = 0;
    return sodium_hex2bin(sk, sizeof sk, text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
           length == sizeof sk;
}

std::string publicKeyOf(const unsigned char (&sk)[crypto_sign_SECRETKEYBYTES])
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, sk);
    return hex(pk, sizeof pk);
}

bool writeSignature(const unsigned char (&sk)[crypto_sign_SECRETKEYBYTES], const std::string& file)
{
    std::string bytes;
    if (!readFile(file, bytes)) return false;
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
    return writeFile(file + ".sig", hex(sig, sizeof sig) + "\n");
}

// Adds `bytes` under `name` (UTF-8 flag set) with Unix mode `mode`.
bool addEntry(zip_t* z, const std::string& name, const std::string& bytes, unsigned mode)
{
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = std::malloc(bytes.size());
        if (!copy) return false;
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    zip_source_t* source = zip_source_buffer(z, copy, bytes.size(), copy ? 1 : 0);
    if (!source) {
        std::free(copy);
        return false;
    }
    const zip_int64_t index = zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                            static_cast<zip_uint32_t>((S_IFREG | mode) << 16)) == 0;
}

int pack(const unsigned char (&sk)[crypto_sign_SECRETKEYBYTES], const std::string& version, const std::string& folder,
         const std::string& package)
{
    if (version.empty() || version.find_first_of("\r\n") != std::string::npos) return fail("invalid version");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("not a folder: " + folder);
    std::vector<fs::path> items;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        items.push_back(it->path());
    if (ec) return fail("cannot read " + folder);
    std::sort(items.begin(), items.end());

    const std::string partial = package + ".part";
    fs::remove(partial, ec);
    int error = 0;
    zip_t* z = zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z) return fail("cannot create " + package);
    bool ok = true;
    std::string problem;
    for (const auto& path : items) {
        const std::string name = fs::relative(path, folder).generic_string();
        if (name == kVersionEntry) continue;   // written below from the version given
        const auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            ok = false;
            problem = "links are not allowed in an update package: " + name;
        } else if (fs::is_directory(status)) {
            ok = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) >= 0;
        } else if (fs::is_regular_file(status)) {
            std::string bytes;
            struct stat st;
            ok = readFile(path.string(), bytes) && ::stat(path.c_str(), &st) == 0 &&
                 addEntry(z, name, bytes, st.st_mode & 0777);
        } else {
            ok = false;
            problem = "not a plain file: " + name;
        }
        if (!ok) {
            if (problem.empty()) problem = "cannot add " + name;
            break;
        }
    }
    ok = ok && addEntry(z, kVersionEntry, version + "\n", 0644);
    if (!ok) {
        zip_discard(z);
        fs::remove(partial, ec);
        return fail(problem.empty() ? "cannot write the package" : problem);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        fs::remove(partial, ec);
        return fail("cannot write the package");
    }
    fs::rename(partial, package, ec);
    if (ec || !writeSignature(sk, package)) return fail("cannot write " + package + ".sig");
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: update-sign keygen <secret-key-file>\n"
                 "       update-sign public <secret-key-file>\n"
                 "       update-sign pack <secret-key-file> <version> <folder> <package.zip>\n"
                 "       update-sign sign <secret-key-file> <file>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (sodium_init() < 0) return fail("libsodium cannot start");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen") {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        const bool written = writeNewPrivate(args[1], hex(sk, sizeof sk) + "\n");
        sodium_memzero(sk, sizeof sk);
        if (!written) return fail("cannot create " + args[1] + " (an existing key is never replaced)");
        std::printf("%s\n", hex(pk, sizeof pk).c_str());
        return 0;
    }
    if (args.size() < 2 || (args[0] != "public" && args[0] != "pack" && args[0] != "sign")) return usage();
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!loadSecretKey(args[1], sk)) return fail("cannot read the secret key " + args[1]);
    int rc = 0;
    if (args[0] == "public" && args.size() == 2) {
        std::printf("%s\n", publicKeyOf(sk).c_str());
    } else if (args[0] == "sign" && args.size() == 3) {
        if (!writeSignature(sk, args[2])) rc = fail("cannot sign " + args[2]);
    } else if (args[0] == "pack" && args.size() == 5) {
        rc = pack(sk, args[2], args[3], args[4]);
    } else {
        rc = usage();
    }
    sodium_memzero(sk, sizeof sk);
    return rc;
}
