/*
 * Computes SHA-256 digests, over data fed in pieces or over one string in a single call. update
 * hands full 64-byte blocks to transform and keeps the remainder in m_block; transform folds each
 * block into m_h; final pads the remainder, runs the last one or two blocks and writes m_h out.
 * init must run before the first update, since a new object starts with an all-zero m_h, and again
 * before reuse, because final resets nothing.
 */
#include "base/SHA256.h"

#include <algorithm>
#include <cstring>

namespace {

// n must stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; the callers pass
// 2 to 25.
inline uint32_t rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t ch(uint32_t x, uint32_t y, uint32_t z) { return (x & y) ^ (~x & z); }
inline uint32_t maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) ^ (x & z) ^ (y & z); }
inline uint32_t bigSigma0(uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
inline uint32_t bigSigma1(uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
inline uint32_t smallSigma0(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
inline uint32_t smallSigma1(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

// Each byte is widened to unsigned before its shift: a plain p[0] of 0x80 or more would be shifted
// into the sign bit of an int.
inline uint32_t loadBigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void storeBigEndian(uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

const uint32_t SHA256::sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void SHA256::init() {
    m_tot_len = 0;
    m_len = 0;
    std::memset(m_block, 0, sizeof(m_block));
    static const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(m_h, kInitial, sizeof(m_h));
}

// Reads blockCount * 64 bytes from message; a count of 0 leaves m_h untouched, which update relies
// on when less than a block remains.
void SHA256::transform(const unsigned char* message, size_t blockCount) {
    uint32_t w[64];
    for (size_t block = 0; block < blockCount; ++block) {
        const unsigned char* chunk = message + block * BLOCK_SIZE;
        for (int j = 0; j < 16; ++j) w[j] = loadBigEndian(chunk + 4 * j);
        for (int j = 16; j < 64; ++j)
            w[j] = smallSigma1(w[j - 2]) + w[j - 7] + smallSigma0(w[j - 15]) + w[j - 16];

        uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3];
        uint32_t e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
        for (int j = 0; j < 64; ++j) {
            const uint32_t t1 = h + bigSigma1(e) + ch(e, f, g) + sha256_k[j] + w[j];
            const uint32_t t2 = bigSigma0(a) + maj(a, b, c);
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The state from before the rounds is added back, so each block's result depends on all
        // blocks before it. Sums wrap modulo 2^32, as the algorithm requires.
        m_h[0] += a;
        m_h[1] += b;
        m_h[2] += c;
        m_h[3] += d;
        m_h[4] += e;
        m_h[5] += f;
        m_h[6] += g;
        m_h[7] += h;
    }
}

void SHA256::update(const unsigned char* message, size_t length) {
    // Returning early also keeps a null message of length 0 away from memcpy.
    if (length == 0) return;
    // Top up the waiting block first.
    const size_t take = std::min(length, BLOCK_SIZE - m_len);
    std::memcpy(m_block + m_len, message, take);
    // m_len stays below 64 between calls. With 60 bytes waiting and 10 arriving, 4 complete the
    // block, it is hashed, and 6 wait.
    if (m_len + take < BLOCK_SIZE) {
        m_len += take;
        return;
    }
    transform(m_block, 1);
    m_tot_len += BLOCK_SIZE;

    // Whole blocks straight from the input, the rest waits.
    const unsigned char* rest = message + take;
    const size_t restLength = length - take;
    const size_t blocks = restLength / BLOCK_SIZE;
    transform(rest, blocks);
    m_tot_len += uint64_t(blocks) * BLOCK_SIZE;
    m_len = restLength % BLOCK_SIZE;
    std::memcpy(m_block, rest + blocks * BLOCK_SIZE, m_len);
}

void SHA256::final(unsigned char* digest) {
    // Padding: 0x80, zeros, then the message length in bits (64-bit big
    // endian); one extra block when fewer than 9 bytes are left.
    const size_t blocks = (m_len + 9 > BLOCK_SIZE) ? 2 : 1;
    // With 55 bytes waiting one block suffices; with 56 the padding needs 128 bytes, which is why
    // m_block holds two blocks.
    const size_t paddedLength = blocks * BLOCK_SIZE;
    // Clears what earlier input left behind the waiting bytes; it must precede the 0x80 marker and
    // the length, or it would erase them.
    std::memset(m_block + m_len, 0, paddedLength - m_len);
    m_block[m_len] = 0x80;
    // m_tot_len counts only whole blocks, so the waiting bytes are added: a 70-byte message gives
    // (64 + 6) * 8 = 560.
    const uint64_t bits = (m_tot_len + m_len) * 8;
    for (int i = 0; i < 8; ++i)
        m_block[paddedLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    transform(m_block, blocks);
    for (int i = 0; i < 8; ++i) storeBigEndian(m_h[i], digest + 4 * i);
}

std::string sha256(const std::string& text) {
    unsigned char digest[SHA256::DIGEST_SIZE];
    SHA256 hasher;
    hasher.init();
    hasher.update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    hasher.final(digest);

    static const char kHex[] = "0123456789abcdef";
    std::string out(2 * SHA256::DIGEST_SIZE, '0');
    for (size_t i = 0; i < SHA256::DIGEST_SIZE; ++i) {
        // High half first, so byte 0x0a becomes "0a" and keeps its leading zero.
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return out;
}
