#include "grid/kriging.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/processor_features.h"

namespace obsgrid {

namespace {

// Gauss-Jordan elimination with partial pivoting; the matrix is n x n, row
// after row, and is replaced by its inverse.
void invert(std::vector<double>& a, std::size_t n) {
    std::vector<double> inv(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
        if (pivot != col) {
            for (std::size_t k = 0; k < n; ++k) {
                std::swap(a[col * n + k], a[pivot * n + k]);
                std::swap(inv[col * n + k], inv[pivot * n + k]);
            }
        }
        const double p = a[col * n + col];
        for (std::size_t k = 0; k < n; ++k) {
            a[col * n + k] /= p;
            inv[col * n + k] /= p;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = a[r * n + col];
            if (f == 0) continue;
            for (std::size_t k = 0; k < n; ++k) {
                a[r * n + k] -= f * a[col * n + k];
                inv[r * n + k] -= f * inv[col * n + k];
            }
        }
    }
    a = std::move(inv);
}

// exp(x) for x <= 0 to 1e-11 relative, far finer than the single precision
// of the files, written so that the compiler can work on several points at
// once: x = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series to
// the 9th power, 2^k put into the exponent.
// x must not be below -700: distances within the state over a range of at
// least 15 km stay far above it.
[[gnu::always_inline]] inline double expOfNegative(double x) {
    constexpr double shifter = 0x1.8p52;
    const double shifted = x * 1.4426950408889634 + shifter;
    const double k = shifted - shifter;
    const double r = (x - k * 0x1.62e42fefa3800p-1) - k * 0x1.ef35793c76730p-45;
    // Estrin's scheme: the powers in a shallow tree rather than one long
    // chain of products, so that the processor overlaps them.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double p01 = 1.0 + r;
    const double p23 = 0.5 + r * (1.0 / 6.0);
    const double p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double p03 = p01 + r2 * p23;
    const double p47 = p45 + r2 * p67;
    const double p = (p03 + r4 * p47) + (r4 * r4) * p89;
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(shifted) + 1023) << 52;
    return p * std::bit_cast<double>(bits);
}

constexpr std::size_t chunk = 256;

// c[m * chunk + p] = partialSill exp(-h / range) for the stations of the
// set and the points [begin, begin + size).
[[gnu::always_inline]] inline void covariances(const KrigingSystem& k, const float* distanceKm,
                                               std::size_t count, std::size_t begin,
                                               std::size_t size, double* c) {
    const double sill = k.model.partialSill;
    const double inverseRange = 1.0 / k.model.range;
    for (std::size_t m = 0; m < k.count; ++m) {
        const float* h = distanceKm + k.index[m] * count + begin;
        double* out = c + m * chunk;
        for (std::size_t p = 0; p < size; ++p)
            out[p] = sill * expOfNegative(-(static_cast<double>(h[p]) * inverseRange));
    }
}

[[gnu::always_inline]] inline void krigeValuesIn(const KrigingSystem& k, const float* distanceKm,
                                                 std::size_t count,
                                                 std::span<const StationValues* const> values,
                                                 std::span<double* const> means) {
    const std::size_t n = k.count + 1;
    if (k.model.partialSill == 0) {
        // Every station weighs 1 / count.
        const double weight = 1.0 / static_cast<double>(k.count);
        for (std::size_t q = 0; q < values.size(); ++q) {
            double sum = 0;
            for (std::size_t m = 0; m < k.count; ++m) sum += weight * (*values[q])[k.index[m]];
            std::fill_n(means[q], count, sum);
        }
        return;
    }
    // The dual weights [w; beta] = inverse [z; 0] of each value vector.
    std::vector<std::array<double, stationCount + 1>> dual(values.size());
    for (std::size_t q = 0; q < values.size(); ++q) {
        for (std::size_t i = 0; i < n; ++i) {
            double sum = 0;
            for (std::size_t m = 0; m < k.count; ++m)
                sum += k.inverse[i * n + m] * (*values[q])[k.index[m]];
            dual[q][i] = sum;
        }
    }
    std::vector<double> c(stationCount * chunk);
    for (std::size_t begin = 0; begin < count; begin += chunk) {
        const std::size_t size = std::min(chunk, count - begin);
        covariances(k, distanceKm, count, begin, size, c.data());
        for (std::size_t q = 0; q < values.size(); ++q) {
            double* out = means[q] + begin;
            const double beta = dual[q][k.count];
            for (std::size_t p = 0; p < size; ++p) out[p] = beta;
            for (std::size_t m = 0; m < k.count; ++m) {
                const double w = dual[q][m];
                const double* cm = c.data() + m * chunk;
                for (std::size_t p = 0; p < size; ++p) out[p] += w * cm[p];
            }
        }
    }
}

[[gnu::always_inline]] inline void krigeStandardErrorsIn(const KrigingSystem& k,
                                                         const float* distanceKm, std::size_t count,
                                                         float* errors) {
    const Variogram& model = k.model;
    if (model.partialSill == 0) {
        std::fill_n(errors, count,
                    static_cast<float>(std::sqrt(model.nugget / static_cast<double>(k.count))));
        return;
    }
    const std::size_t n = k.count + 1;
    std::vector<double> c(stationCount * chunk), u(chunk), quadratic(chunk);
    for (std::size_t begin = 0; begin < count; begin += chunk) {
        const std::size_t size = std::min(chunk, count - begin);
        covariances(k, distanceKm, count, begin, size, c.data());
        // r = [c; 1]; the variance is sill - r^T inverse r, summed over the
        // upper triangle of the symmetric inverse, each term off the
        // diagonal twice: half the products of the full form.
        std::fill_n(quadratic.begin(), size, 0.0);
        for (std::size_t i = 0; i < k.count; ++i) {
            const double* row = k.inverse.data() + i * n;
            const double* ci = c.data() + i * chunk;
            const double diagonal = row[i];
            const double constant = 2 * row[k.count];
            for (std::size_t p = 0; p < size; ++p) u[p] = constant + diagonal * ci[p];
            for (std::size_t m = i + 1; m < k.count; ++m) {
                const double a = 2 * row[m];
                const double* cm = c.data() + m * chunk;
                for (std::size_t p = 0; p < size; ++p) u[p] += a * cm[p];
            }
            for (std::size_t p = 0; p < size; ++p) quadratic[p] += ci[p] * u[p];
        }
        const double last = k.inverse[k.count * n + k.count];
        for (std::size_t p = 0; p < size; ++p) quadratic[p] += last;
        for (std::size_t p = 0; p < size; ++p)
            errors[begin + p] =
                static_cast<float>(std::sqrt(std::max(0.0, model.partialSill - quadratic[p])));
    }
}

// Each is compiled for the x86-64 levels v4 (AVX-512) and v3 (AVX2 and
// FMA) besides the portable form; the first call takes the widest the
// processor has.
#if OBSGRID_VECTOR_DISPATCH
[[gnu::target("arch=x86-64-v4")]] void krigeValuesV4(const KrigingSystem& k, const float* h,
                                                     std::size_t count,
                                                     std::span<const StationValues* const> values,
                                                     std::span<double* const> means) {
    krigeValuesIn(k, h, count, values, means);
}
[[gnu::target("arch=x86-64-v3")]] void krigeValuesV3(const KrigingSystem& k, const float* h,
                                                     std::size_t count,
                                                     std::span<const StationValues* const> values,
                                                     std::span<double* const> means) {
    krigeValuesIn(k, h, count, values, means);
}
[[gnu::target("arch=x86-64-v4")]] void krigeErrorsV4(const KrigingSystem& k, const float* h,
                                                     std::size_t count, float* errors) {
    krigeStandardErrorsIn(k, h, count, errors);
}
[[gnu::target("arch=x86-64-v3")]] void krigeErrorsV3(const KrigingSystem& k, const float* h,
                                                     std::size_t count, float* errors) {
    krigeStandardErrorsIn(k, h, count, errors);
}
#endif

void krigeValuesPortably(const KrigingSystem& k, const float* h, std::size_t count,
                         std::span<const StationValues* const> values,
                         std::span<double* const> means) {
    krigeValuesIn(k, h, count, values, means);
}
void krigeErrorsPortably(const KrigingSystem& k, const float* h, std::size_t count, float* errors) {
    krigeStandardErrorsIn(k, h, count, errors);
}

}  // namespace

void krigeValues(const KrigingSystem& k, const float* distanceKm, std::size_t count,
                 std::span<const StationValues* const> values, std::span<double* const> means) {
#if OBSGRID_VECTOR_DISPATCH
    if (vectorSupport().x86_64_v4) return krigeValuesV4(k, distanceKm, count, values, means);
    if (vectorSupport().x86_64_v3) return krigeValuesV3(k, distanceKm, count, values, means);
#endif
    krigeValuesPortably(k, distanceKm, count, values, means);
}

void krigeStandardErrors(const KrigingSystem& k, const float* distanceKm, std::size_t count,
                         float* errors) {
#if OBSGRID_VECTOR_DISPATCH
    if (vectorSupport().x86_64_v4) return krigeErrorsV4(k, distanceKm, count, errors);
    if (vectorSupport().x86_64_v3) return krigeErrorsV3(k, distanceKm, count, errors);
#endif
    krigeErrorsPortably(k, distanceKm, count, errors);
}

KrigingSystem krigingSystem(const StationDistances& distances, StationSet set,
                            const Variogram& model) {
    KrigingSystem k;
    k.model = model;
    for (std::size_t s = 0; s < stationCount; ++s)
        if (set >> s & 1) k.index[k.count++] = s;
    if (model.partialSill == 0) return k;
    const std::size_t n = k.count + 1;
    k.inverse.assign(n * n, 0.0);
    for (std::size_t i = 0; i < k.count; ++i) {
        for (std::size_t j = 0; j < k.count; ++j) {
            const double h = distances[k.index[i]][k.index[j]];
            k.inverse[i * n + j] = model.partialSill * std::exp(-h / model.range);
        }
        k.inverse[i * n + i] += model.nugget;
        k.inverse[i * n + k.count] = 1;
        k.inverse[k.count * n + i] = 1;
    }
    invert(k.inverse, n);
    return k;
}

}  // namespace obsgrid
