/*
 * Produces random version-4 UUIDs from one process-wide 64-bit Mersenne engine, seeded once and
 * shared under a lock by every IdGeneratorLive, and lowers ids for callers that store them in
 * lower case.
 */
#include "IdGenerator.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>

namespace brivel {

std::string IdGenerator::lowercased(std::string uuid) {
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    for (char& c : uuid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return uuid;
}

std::string IdGeneratorLive::makeUuid() {
    static std::mutex mutex;
    // The engine is built on first use from eight std::random_device draws.
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64{seed};
    }()};
    std::array<std::uint8_t, 16> bytes{};
    {
        std::lock_guard lock(mutex);
        for (int i = 0; i < 2; ++i) {
            const std::uint64_t r = engine();
            for (int b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<std::uint8_t>(r >> (b * 8));
        }
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, marking a random
    // UUID of the standard variant.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all,
        // as reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[bytes[i] >> 4]);
        out.push_back(hex[bytes[i] & 0xF]);
    }
    return out;
}

}  // namespace brivel
