#pragma once

// An RSA key pair made for one test run: its public half written as a trusted key, its private
// half signing test files the way the build signs the demo's packages (RSA-PSS, SHA-256).

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fwltest {

class TestSigningKey {
public:
    explicit TestSigningKey(unsigned bits = 2048) : key_(EVP_RSA_gen(bits)) {
        if (!key_)
            throw std::runtime_error("no test key");
    }
    ~TestSigningKey() { EVP_PKEY_free(key_); }
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // Writes the public key as PEM.
    void writePublicKey(const std::filesystem::path& file) const {
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (!out || PEM_write_PUBKEY(out, key_) != 1)
            throw std::runtime_error("public key not written");
        std::fclose(out);
    }

    std::string sign(const std::string& data) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_PKEY_CTX* keyContext = nullptr;
        std::string signature;
        std::size_t length = 0;
        if (EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, key_) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
            EVP_DigestSign(context, nullptr, &length,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
            signature.resize(length);
            EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size());
            signature.resize(length);
        }
        EVP_MD_CTX_free(context);
        return signature;
    }

    std::string signFile(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        return sign(contents.str());
    }

private:
    EVP_PKEY* key_;
};

} // namespace fwltest
