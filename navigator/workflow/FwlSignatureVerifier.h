#pragma once

#include "platform/Error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace navigator {

// Checks detached signatures of downloaded files (packages, RCX archives) against the trusted
// public keys of a key folder: RSA-PSS over SHA-256 (salt as long as the digest), the form
// `openssl dgst -sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest -sign`
// writes. Thread-safe once made; the keys are read when it is made.
class FwlSignatureVerifier {
public:
    // A signature file sits beside the file on the server under this suffix.
    static constexpr std::string_view kSignatureSuffix = ".sig";
    // Signatures are small; anything longer is not one.
    static constexpr std::size_t kMaximumSignatureLength = 16 * 1024;
    // Keys shorter than this are not trusted.
    static constexpr int kMinimumKeyBits = 2048;

    enum class Outcome {
        kValid,
        kNoTrustedKey,  // the key folder holds no usable key
        kNoSignature,   // the signature is empty (missing)
        kBadSignature,  // no trusted key confirms it
        kUnreadableFile // the file could not be read
    };
    struct Result {
        Outcome outcome = Outcome::kBadSignature;
        // Why, for the log.
        std::string reason;
        bool valid() const { return outcome == Outcome::kValid; }
    };

    // Reads the PEM public keys ("*.pem", regular files) of the folder. The folder and each key
    // must belong to this user or to root and be writable by nobody else, or they are passed
    // over (a key another user could have put there is not trusted); rejectedKeys() says why.
    explicit FwlSignatureVerifier(const std::filesystem::path& keyFolder);
    ~FwlSignatureVerifier();
    FwlSignatureVerifier(const FwlSignatureVerifier&) = delete;
    FwlSignatureVerifier& operator=(const FwlSignatureVerifier&) = delete;

    std::size_t trustedKeyCount() const { return keys_.size(); }
    // One line per key or folder passed over.
    const std::vector<std::string>& rejectedKeys() const { return rejected_; }

    // The file's signature, checked against every trusted key.
    Result verifyFile(const std::filesystem::path& file, std::string_view signature) const;
    // The same for bytes held in memory (an RCX archive).
    Result verifyData(std::string_view data, std::string_view signature) const;
    // The same for a SHA-256 digest already taken.
    Result verifyDigest(const std::array<std::uint8_t, 32>& digest,
                        std::string_view signature) const;

    // The verifier of the trusted key folder the navigator's settings name, made on first use:
    // the keys do not change while the navigator runs.
    static std::shared_ptr<const FwlSignatureVerifier> navigatorVerifier();

    // SHA-256 of a file, read in blocks; an error of kDigestDomain (with the errno value when
    // the file could not be opened or read) when it cannot be taken.
    static constexpr const char* kDigestDomain = "FileDigest";
    static platform::Result<std::array<std::uint8_t, 32>>
    fileDigest(const std::filesystem::path& file);

private:
    struct Key;
    std::vector<std::unique_ptr<Key>> keys_;
    std::vector<std::string> rejected_;
};

} // namespace navigator
