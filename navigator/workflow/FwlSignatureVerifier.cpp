/*
 * Loads RSA public keys from a folder and checks RSA-PSS signatures with SHA-256 against them. The
 * constructor fills the key list once and notes each file it turns down with a reason; the const
 * verify methods then only read the list. File and memory input are each reduced to a 32-byte
 * digest and meet in verifyDigest, which tries the keys in turn until one matches. An empty key
 * list is reported before an empty signature, and both before any input is hashed.
 */
#include "navigator/workflow/FwlSignatureVerifier.h"

#include "navigator/workflow/FwlSettingModeManager.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace navigator {

namespace {

// Owned by this user or root, and writable by nobody else.
bool isTrustworthy(const struct stat& info) {
    // The effective user counts, not the real one. Mode 0644 passes; 0664 fails because the group
    // write bit 0020 is set.
    const bool owner = info.st_uid == ::geteuid() || info.st_uid == 0;
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// Owns its EVP_PKEY and frees it on destruction, so a Key must not be copied: two copies would
// free the same key twice. A null key is fine, as EVP_PKEY_free ignores it.
struct FwlSignatureVerifier::Key {
    std::string name;
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

FwlSignatureVerifier::FwlSignatureVerifier(const std::filesystem::path& keyFolder) {
    struct stat folderInfo {};
    // lstat does not follow a link, so a symbolic link to a folder fails the directory test below.
    if (::lstat(keyFolder.c_str(), &folderInfo) != 0) {
        rejected_.push_back(keyFolder.string() + ": " + std::strerror(errno));
        return;
    }
    // The folder is checked as well as its files, because whoever can write to a folder can add or
    // replace files in it.
    if (!S_ISDIR(folderInfo.st_mode) || !isTrustworthy(folderInfo)) {
        rejected_.push_back(keyFolder.string() +
                            ": not a folder of this user or root, or writable by others");
        return;
    }
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(keyFolder, error)) {
        if (entry.path().extension() == ".pem") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the order in which keys are tried, and that of
    // the rejections, repeatable.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        // O_NOFOLLOW makes the open fail when the file itself is a symbolic link.
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        // fstat looks at the open descriptor, not the path, so the file checked here is the one
        // read below even if the name is replaced meanwhile. Any failure skips this file only.
        if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
            !isTrustworthy(info)) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            rejected_.push_back(file.string() +
                                ": not a plain file of this user or root, or writable by others");
            continue;
        }
        // From here the stream owns the descriptor and closes it on every way out of the
        // iteration. Only when fdopen fails must it be closed by hand.
        std::unique_ptr<std::FILE, FileCloser> stream(::fdopen(descriptor, "r"));
        if (!stream) {
            ::close(descriptor);
            rejected_.push_back(file.string() + ": cannot be read");
            continue;
        }
        EVP_PKEY* key = PEM_read_PUBKEY(stream.get(), nullptr, nullptr, nullptr);
        if (!key) {
            rejected_.push_back(file.string() + ": not a PEM public key");
            continue;
        }
        // The key is still a raw pointer here, so this branch has to free it; once stored in an
        // entry, ~Key does.
        if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < kMinimumKeyBits) {
            EVP_PKEY_free(key);
            rejected_.push_back(file.string() + ": not an RSA key of at least " +
                                std::to_string(kMinimumKeyBits) + " bits");
            continue;
        }
        auto entry = std::make_unique<Key>();
        entry->name = file.filename().string();
        entry->key = key;
        keys_.push_back(std::move(entry));
    }
}

// Defined here, where Key is a complete type, so that destroying the keys can run ~Key.
FwlSignatureVerifier::~FwlSignatureVerifier() = default;

platform::Result<std::array<std::uint8_t, 32>>
FwlSignatureVerifier::fileDigest(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // errno is saved first because building the message may change it.
        const int code = errno;
        return platform::Error{kDigestDomain, code, file.string() + ": " + std::strerror(code)};
    }
    std::optional<platform::Error> failure;
    std::array<std::uint8_t, 32> digest{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    // One MiB per read keeps memory use constant whatever the file size. A file of 2.5 MiB takes
    // three reads with data and a fourth that returns 0 and ends the loop.
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(descriptor, buffer.data(), buffer.size());
        // A read interrupted by a signal has delivered nothing, so it is repeated and not taken as
        // a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            failure =
                platform::Error{kDigestDomain, code, file.string() + ": " + std::strerror(code)};
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        ok = EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
    }
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest.data(), &length) == 1 && length == digest.size();
    EVP_MD_CTX_free(context);
    ::close(descriptor);
    if (!ok) {
        // A read error carries its errno; a failure inside OpenSSL leaves failure empty and gets
        // code 0.
        return failure.value_or(platform::Error{kDigestDomain, 0, "the digest could not be taken"});
    }
    return digest;
}

// Expects the SHA-256 digest of the signed content, not the content itself. A signature whose
// length fits none of the keys ends as kBadSignature: a 2048-bit key needs exactly 256 bytes, a
// 3072-bit key 384.
FwlSignatureVerifier::Result
FwlSignatureVerifier::verifyDigest(const std::array<std::uint8_t, 32>& digest,
                                   std::string_view signature) const {
    if (keys_.empty()) {
        return {Outcome::kNoTrustedKey, "no trusted key"};
    }
    if (signature.empty()) {
        return {Outcome::kNoSignature, "no signature"};
    }
    for (const auto& key : keys_) {
        // A signature is exactly as long as the key's modulus. OpenSSL reads a shorter one as a
        // number, so a signature whose first byte is zero would verify with that byte cut off.
        if (EVP_PKEY_get_size(key->key) <= 0 ||
            static_cast<std::size_t>(EVP_PKEY_get_size(key->key)) != signature.size()) {
            continue;
        }
        // Initialisation must come before the parameters, and the parameters before the check. The
        // signer must have used the same ones: PSS padding, SHA-256 for both digest and MGF1, and
        // a salt as long as the digest, 32 bytes. EVP_PKEY_verify returns 0 for a mismatch and may
        // return a negative value for an error, so only 1 counts as valid.
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key->key, nullptr);
        const bool valid =
            context && EVP_PKEY_verify_init(context) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(context, RSA_PSS_SALTLEN_DIGEST) == 1 &&
            EVP_PKEY_verify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), digest.data(), digest.size()) == 1;
        EVP_PKEY_CTX_free(context);
        if (valid) {
            return {Outcome::kValid, "signed with the trusted key " + key->name};
        }
    }
    return {Outcome::kBadSignature,
            "the signature matches none of the " + std::to_string(keys_.size()) + " trusted keys"};
}

FwlSignatureVerifier::Result FwlSignatureVerifier::verifyFile(const std::filesystem::path& file,
                                                              std::string_view signature) const {
    // verifyDigest makes these two checks again; making them here first spares reading a file
    // whose outcome is already settled.
    if (keys_.empty()) {
        return {Outcome::kNoTrustedKey, "no trusted key"};
    }
    if (signature.empty()) {
        return {Outcome::kNoSignature, "no signature"};
    }
    const platform::Result<std::array<std::uint8_t, 32>> digest = fileDigest(file);
    if (!digest) {
        return {Outcome::kUnreadableFile, digest.error().message};
    }
    return verifyDigest(*digest, signature);
}

FwlSignatureVerifier::Result FwlSignatureVerifier::verifyData(std::string_view data,
                                                              std::string_view signature) const {
    if (keys_.empty()) {
        return {Outcome::kNoTrustedKey, "no trusted key"};
    }
    if (signature.empty()) {
        return {Outcome::kNoSignature, "no signature"};
    }
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        // Shares its outcome with a file that cannot be read, so callers must use the message to
        // tell the two apart.
        return {Outcome::kUnreadableFile, "the digest could not be taken"};
    }
    return verifyDigest(digest, signature);
}

std::shared_ptr<const FwlSignatureVerifier> FwlSignatureVerifier::navigatorVerifier() {
    // Built on the first call and kept until the process ends, so keys added to or removed from
    // the folder later are not noticed before a restart.
    static const std::shared_ptr<const FwlSignatureVerifier> verifier =
        std::make_shared<const FwlSignatureVerifier>(
            FwlSettingModeManager::sharedManager().trustedKeyFolderPath());
    return verifier;
}

} // namespace navigator
