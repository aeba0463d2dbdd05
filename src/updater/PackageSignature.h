#pragma once
// The update package is signed with Ed25519: its signature (64 bytes, raw or as hex text) sits
// beside it at the package address + ".sig"; the public key is an installation setting (hex).
#include <string>

namespace ostrel::updater {

enum class SignatureCheck { Valid, NoKey, BadKey, NoSignature, BadSignature, Unreadable };

// Checks the detached signature `signature` of the file at `packagePath`.
SignatureCheck verifyPackage(const std::string& packagePath, const std::string& signature,
                             const std::string& publicKeyHex);

// The status-line text for a failed check.
std::string signatureMessage(SignatureCheck result);

} // namespace ostrel::updater
