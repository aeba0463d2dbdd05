/*
 * Checks an update package against its detached Ed25519 signature with libsodium and turns each
 * outcome into a status text. verifyPackage checks the key first, then the signature, then the
 * file, so the first problem found is the one reported. It reads the whole package into memory for
 * a single verify call.
 */
#include "updater/PackageSignature.h"

#include "core/TextRoutines.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace ostrel::updater {
namespace {

bool fromHex(const std::string& hex, unsigned char* out, std::size_t size)
{
    std::size_t length = 0;
    // A parse error and a wrong byte count both fail: the hex must decode to exactly `size` bytes.
    return sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &length, nullptr) == 0 && length == size;
}

} // namespace

SignatureCheck verifyPackage(const std::string& packagePath, const std::string& signature,
                             const std::string& publicKeyHex)
{
    if (sodium_init() < 0) return SignatureCheck::Unreadable;
    const std::string keyHex = Trim(publicKeyHex);
    if (keyHex.empty()) return SignatureCheck::NoKey;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!fromHex(keyHex, key, sizeof key)) return SignatureCheck::BadKey;

    unsigned char sig[crypto_sign_BYTES];
    if (signature.empty()) return SignatureCheck::NoSignature;
    // Exactly 64 bytes are taken as the raw signature and anything else must be hex. In hex, 64
    // bytes take 128 characters, so the two forms never overlap.
    if (signature.size() == crypto_sign_BYTES) {
        std::copy(signature.begin(), signature.end(), sig);
    } else if (!fromHex(Trim(signature), sig, sizeof sig)) {
        return SignatureCheck::BadSignature;
    }

    std::ifstream in(packagePath, std::ios::binary);
    if (!in) return SignatureCheck::Unreadable;
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // bad() marks a read error partway through; reaching the end of the file is not one.
    if (in.bad()) return SignatureCheck::Unreadable;
    return crypto_sign_verify_detached(sig, bytes.data(), bytes.size(), key) == 0 ? SignatureCheck::Valid
                                                                                  : SignatureCheck::BadSignature;
}

std::string signatureMessage(SignatureCheck result)
{
    switch (result) {
    case SignatureCheck::Valid: return {};
    case SignatureCheck::NoKey: return "未配置更新公钥，无法校验更新包，更新已停止！";
    case SignatureCheck::BadKey: return "更新公钥无效，无法校验更新包，更新已停止！";
    case SignatureCheck::NoSignature: return "未获取到更新包签名，更新已停止！";
    case SignatureCheck::BadSignature: return "更新包签名校验失败，更新已停止！";
    case SignatureCheck::Unreadable: return "无法读取更新包，更新已停止！";
    }
    return {};
}

} // namespace ostrel::updater
