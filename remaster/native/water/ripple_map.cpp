/*
 * Builds the ripple texture from two fixed seeds. Random waves are summed into slopes and a height
 * per texel, scaled to -1..1, and joined by a web drawn along the lines midway between random
 * points. That level is halved down to one texel, and each level is packed to bytes on the way.
 * The generator's draws are consumed in a fixed order, so adding, dropping or reordering one
 * changes the whole texture.
 */
#include "native/water/ripple_map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "native/draw/element_rules.hpp"

namespace tw::remaster::water {

// The top 53 bits fill a double's precision, so the result lies in [0, 1) and never reaches 1. The
// state must not start at 0: the shifts would keep it there, and the loop in ripple_waves would
// draw (-30, -30) for ever.
double RippleRandom::next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1p-53;
}

std::vector<RippleWave> ripple_waves() {
    RippleRandom random{kRippleWaveSeed};
    std::vector<RippleWave> waves;
    waves.reserve(kRippleWaves);
    while (waves.size() < kRippleWaves) {
        RippleWave w;
        double k = 0;
        do {
            // Whole wave numbers from -30 to 30 make each wave close on itself across the texture,
            // which is what lets it tile. Pairs outside the ring 2..30 are drawn again, such as
            // (30, 30) with length 42.4.
            w.kx = static_cast<std::int32_t>(std::floor(random.next() * 61)) - 30;
            w.kz = static_cast<std::int32_t>(std::floor(random.next() * 61)) - 30;
            k = std::sqrt(double(w.kx) * w.kx + double(w.kz) * w.kz);
        } while (k < 2 || k > 30);
        // Squaring the cosine weighs opposite directions alike: the factor is 1 along the favoured
        // angle and 0.25 across it.
        const double c = std::cos(std::atan2(double(w.kz), double(w.kx)) - 0.3006056700423954);
        w.amplitude = std::pow(k, -1.6) * (0.75 * c * c + 0.25);
        w.phase = random.next() * 2 * std::numbers::pi;
        waves.push_back(w);
    }
    return waves;
}

std::vector<std::array<double, 2>> random_points(std::size_t count, std::uint64_t seed) {
    RippleRandom random{seed};
    std::vector<std::array<double, 2>> points(count);
    for (auto& p : points) {
        p[0] = random.next();
        p[1] = random.next();
    }
    return points;
}

std::vector<RippleTexel> ripple_base_level() {
    constexpr double kStep = 2 * std::numbers::pi / double(kRippleSize);
    std::vector<RippleTexel> level(kRippleSize * kRippleSize);
    const std::vector<RippleWave> waves = ripple_waves();
    double slope_max = 1e-9;
    double height_max = 1e-9;
    for (std::size_t j = 0; j < kRippleSize; ++j) {
        for (std::size_t i = 0; i < kRippleSize; ++i) {
            RippleTexel& t = level[j * kRippleSize + i];
            for (const RippleWave& w : waves) {
                const double angle = (double(w.kx) * double(i) + double(w.kz) * double(j)) * kStep + w.phase;
                const double a = w.amplitude;
                t[2] += a * std::sin(angle);
                // The slopes are the height's derivatives per texel, hence the cosine and the
                // factor kStep.
                const double c = a * std::cos(angle) * kStep;
                t[0] += c * w.kx;
                t[1] += c * w.kz;
            }
            // Both slopes share one maximum, so scaling keeps their direction. The maxima are
            // final only after the last texel, which is why normalising needs a second pass.
            slope_max = std::max({slope_max, std::abs(t[0]), std::abs(t[1])});
            height_max = std::max(height_max, std::abs(t[2]));
        }
    }
    const std::vector<std::array<double, 2>> points = random_points(kRippleWebPoints, kRippleWebSeed);
    for (std::size_t j = 0; j < kRippleSize; ++j) {
        for (std::size_t i = 0; i < kRippleSize; ++i) {
            RippleTexel& t = level[j * kRippleSize + i];
            t[0] /= slope_max;
            t[1] /= slope_max;
            t[2] /= height_max;
            const double px = (double(i) + 0.5) / double(kRippleSize);
            const double pz = (double(j) + 0.5) / double(kRippleSize);
            double f1 = INFINITY, f2 = INFINITY;
            for (const auto& q : points) {
                double dx = std::abs(px - q[0]);
                double dz = std::abs(pz - q[1]);
                // Distances wrap round the unit square, so the web tiles too: 0.99 apart counts as
                // 0.01.
                dx = std::min(dx, 1 - dx);
                dz = std::min(dz, 1 - dz);
                const double d = std::sqrt(dx * dx + dz * dz);
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                } else if (d < f2) {
                    f2 = d;
                }
            }
            // The web is 1 where the two nearest points are equally far and 0 once the gap reaches
            // 6 texels; a gap of 3 gives 0.5, squared to 0.25.
            const double edge = std::clamp(1 - (f2 - f1) * double(kRippleSize) / 6, 0.0, 1.0);
            t[3] = edge * edge;
        }
    }
    return level;
}

std::vector<std::uint8_t> pack_ripple_level(const std::vector<RippleTexel>& level) {
    std::vector<std::uint8_t> out(level.size() * 4);
    for (std::size_t k = 0; k < level.size(); ++k) {
        const std::uint32_t rgb = draw::ripple_texel(level[k]);
        out[4 * k] = static_cast<std::uint8_t>(rgb);
        out[4 * k + 1] = static_cast<std::uint8_t>(rgb >> 8);
        out[4 * k + 2] = static_cast<std::uint8_t>(rgb >> 16);
        // std::clamp would pass a NaN through, so it is replaced first.
        const double web = std::isnan(level[k][3]) ? 0.0 : std::clamp(level[k][3], 0.0, 1.0);
        out[4 * k + 3] = static_cast<std::uint8_t>(draw::round_half_away_held(web * 255.0, 0, 255));
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> build_ripple_map() {
    std::vector<std::vector<std::uint8_t>> levels;
    levels.reserve(kRippleLevels);
    std::vector<RippleTexel> level = ripple_base_level();
    std::size_t size = kRippleSize;
    levels.push_back(pack_ripple_level(level));
    while (size > 1) {
        const std::size_t next = size / 2;
        // Each level is averaged from unpacked doubles, so byte rounding does not build up from
        // level to level.
        level = reduce_ripple_level(level, size, next, 0, next * next);
        size = next;
        levels.push_back(pack_ripple_level(level));
    }
    return levels;
}

const std::vector<std::vector<std::uint8_t>>& ripple_map() {
    // A function-local static is initialised once even when threads race, and the reference stays
    // valid until the program ends.
    static const std::vector<std::vector<std::uint8_t>> map = build_ripple_map();
    return map;
}

}  // namespace tw::remaster::water
