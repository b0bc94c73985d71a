#pragma once
// SHA-256 (FIPS 180-4). `SHA256` is a streaming hasher: init, any number of
// updates, final. One instance belongs to one thread at a time; `sha256`
// hashes a whole string and is safe from any thread.
#include <cstddef>
#include <cstdint>
#include <string>

class SHA256 {
public:
    static constexpr size_t DIGEST_SIZE = 32;
    static constexpr size_t BLOCK_SIZE = 64;

    void init();
    void update(const unsigned char* message, size_t length);
    void final(unsigned char* digest);  // writes DIGEST_SIZE bytes

protected:
    void transform(const unsigned char* message, size_t blockCount);

    static const uint32_t sha256_k[64];

    uint64_t m_tot_len = 0;                // bytes hashed in whole blocks so far
    size_t m_len = 0;                      // bytes waiting in m_block
    unsigned char m_block[2 * BLOCK_SIZE] = {};
    uint32_t m_h[8] = {};
};

// 64 lower-case hexadecimal digits of the SHA-256 of every byte of the text.
std::string sha256(const std::string& text);
