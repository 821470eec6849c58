/*
 * Fits an exponential variogram to a month of station values. empiricalVariogram pools half
 * squared differences of every pair of valid stations over all days into fixed distance bins.
 * fitExponential searches the range on a logarithmic grid and refines it by golden sections,
 * solving the nugget and partial sill for each candidate range by weighted least squares in
 * bestSills. fitVariogram chains the two and gives no model when either the bins or the fitted
 * sills are not finite.
 */
#include "grid/variogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace obsgrid {

namespace {

// Pairs at the last edge or farther fall in no bin, and bins with fewer than fewestPairs pairs are
// dropped.
constexpr std::array<double, 11> binEdges = {0, 40, 80, 120, 160, 200, 250, 300, 375, 450, 650};
constexpr std::size_t fewestPairs = 10;
constexpr double shortestRange = 15, longestRange = 5000;

// The best nugget and partial sill for a range, both at least 0: the
// unconstrained solution of the 2 x 2 normal equations where it is
// feasible, else the better of the two one-parameter fits.
struct Fit {
    double nugget = 0, partialSill = 0, squares = std::numeric_limits<double>::infinity();
};

Fit bestSills(const std::vector<VariogramBin>& bins, double range) {
    double sw = 0, sg = 0, sgg = 0, sy = 0, sgy = 0;
    for (const VariogramBin& b : bins) {
        // The weight n / gamma^2 makes the fit relative to each bin's level: a bin of 100 pairs at
        // gamma 2 weighs 100 / 4 = 25.
        const double w = static_cast<double>(b.pairs) / (b.gamma * b.gamma);
        const double g = 1 - std::exp(-b.distance / range);
        sw += w;
        sg += w * g;
        sgg += w * g * g;
        sy += w * b.gamma;
        sgy += w * g * b.gamma;
    }
    const auto squares = [&](double c0, double c1) {
        return weightedSquares({c0, c1, range}, bins);
    };
    Fit best;
    const auto consider = [&](double c0, double c1) {
        if (!(c0 >= 0 && c1 >= 0)) return;
        const double s = squares(c0, c1);
        if (s < best.squares) best = {c0, c1, s};
    };
    // Normal equations of minimising the sum of w (gamma - c0 - c1 g)^2; Cramer's rule gives c0
    // and c1, kept only when both are at least 0.
    const double det = sw * sgg - sg * sg;
    if (det > 0) consider((sgg * sy - sg * sgy) / det, (sw * sgy - sg * sy) / det);
    // If that solution was infeasible or det is not positive, the nugget alone (the weighted
    // mean), the partial sill alone and zero are tried, keeping the lowest sum of squares.
    if (best.squares == std::numeric_limits<double>::infinity()) {
        consider(sy / sw, 0);
        if (sgg > 0) consider(0, sgy / sgg);
        consider(0, 0);
    }
    return best;
}

}  // namespace

std::optional<std::vector<VariogramBin>> empiricalVariogram(const StationDistances& distances,
                                                            const MonthOfValues& month,
                                                            double& meanGamma) {
    constexpr std::size_t binCount = binEdges.size() - 1;
    std::array<double, binCount> sumDistance{}, sumGamma{};
    std::array<std::size_t, binCount> pairs{};
    double allGamma = 0;
    std::size_t allPairs = 0;
    for (std::size_t j = 0; j < month.dayCount; ++j) {
        const StationSet set = month.sets[j];
        const StationValues& z = month.values[j];
        for (std::size_t s = 0; s < stationCount; ++s) {
            if ((set >> s & 1) == 0) continue;
            for (std::size_t t = s + 1; t < stationCount; ++t) {
                if ((set >> t & 1) == 0) continue;
                const double d = z[s] - z[t];
                const double gamma = 0.5 * (d * d);
                // One non-finite half square makes the whole month unfit, giving no bins at all
                // rather than skipping the pair.
                if (!std::isfinite(gamma)) return std::nullopt;
                allGamma += gamma;
                ++allPairs;
                const double h = distances[s][t];
                for (std::size_t b = 0; b < binCount; ++b) {
                    if (h >= binEdges[b] && h < binEdges[b + 1]) {
                        sumDistance[b] += h;
                        sumGamma[b] += gamma;
                        ++pairs[b];
                        break;
                    }
                }
            }
        }
    }
    if (!std::isfinite(allGamma)) return std::nullopt;
    // meanGamma covers every pair, including those outside any bin, and is the pure-nugget
    // fallback when too few bins survive.
    meanGamma = allPairs == 0 ? 0 : allGamma / static_cast<double>(allPairs);
    std::vector<VariogramBin> bins;
    for (std::size_t b = 0; b < binCount; ++b) {
        if (pairs[b] < fewestPairs) continue;
        const auto n = static_cast<double>(pairs[b]);
        const VariogramBin bin{sumDistance[b] / n, sumGamma[b] / n, pairs[b]};
        // A bin whose weight n / gamma^2 overflows is as flat as one of 0.
        if (!(bin.gamma > 0) || !std::isfinite(n / (bin.gamma * bin.gamma))) continue;
        bins.push_back(bin);
    }
    return bins;
}

double weightedSquares(const Variogram& m, const std::vector<VariogramBin>& bins) {
    double sum = 0;
    for (const VariogramBin& b : bins) {
        const double w = static_cast<double>(b.pairs) / (b.gamma * b.gamma);
        const double model =
            m.nugget + m.partialSill * (1 - (m.range > 0 ? std::exp(-b.distance / m.range) : 0));
        const double r = b.gamma - model;
        sum += w * r * r;
    }
    return sum;
}

Variogram fitExponential(const std::vector<VariogramBin>& bins, double meanGamma) {
    // Fewer than three bins cannot fix three parameters, so the model is a pure nugget at the mean
    // semivariance with range 0.
    if (bins.size() < 3) return {meanGamma, 0, 0};
    // A search over the range on a logarithmic scale, then golden sections
    // between the best point's neighbours: the sum of squares is smooth in
    // the range, and the sills are solved exactly for each.
    constexpr int steps = 240;
    const double logLow = std::log(shortestRange), logHigh = std::log(longestRange);
    const auto rangeAt = [&](double t) {
        // t in [0, 1] maps to ranges from 15 to 5000 on a logarithmic scale: t = 0.5 gives sqrt(15
        // · 5000), about 274.
        return std::clamp(std::exp(logLow + t * (logHigh - logLow)), shortestRange, longestRange);
    };
    int bestStep = 0;
    Fit best;
    for (int i = 0; i <= steps; ++i) {
        const Fit f = bestSills(bins, rangeAt(static_cast<double>(i) / steps));
        if (f.squares < best.squares) {
            best = f;
            bestStep = i;
        }
    }
    double bestT = static_cast<double>(bestStep) / steps;
    // The golden sections stay within one grid step either side of the best step, held inside [0,
    // 1] at the ends.
    double low = std::max(0, bestStep - 1) / static_cast<double>(steps);
    double high = std::min(steps, bestStep + 1) / static_cast<double>(steps);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = high - golden * (high - low), b = low + golden * (high - low);
    Fit fa = bestSills(bins, rangeAt(a)), fb = bestSills(bins, rangeAt(b));
    for (int k = 0; k < 60; ++k) {
        if (fa.squares < fb.squares) {
            high = b;
            b = a;
            fb = fa;
            a = high - golden * (high - low);
            fa = bestSills(bins, rangeAt(a));
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + golden * (high - low);
            fb = bestSills(bins, rangeAt(b));
        }
    }
    // The final section points replace the grid's best only when strictly better, so the result
    // never fits worse than the coarse search.
    for (const auto& [t, f] : {std::pair{a, fa}, std::pair{b, fb}}) {
        if (f.squares < best.squares) {
            best = f;
            bestT = t;
        }
    }
    Variogram v{best.nugget, best.partialSill, rangeAt(bestT)};
    // With a partial sill of 0 the range has no effect, so it is reported as 0, in the same
    // pure-nugget form as the few-bins case.
    if (v.partialSill == 0) v = {best.nugget, 0, 0};
    return v;
}

std::optional<Variogram> fitVariogram(const StationDistances& distances,
                                      const MonthOfValues& month) {
    double meanGamma = 0;
    const auto bins = empiricalVariogram(distances, month, meanGamma);
    if (!bins) return std::nullopt;
    const Variogram v = fitExponential(*bins, meanGamma);
    if (!std::isfinite(v.nugget) || !std::isfinite(v.partialSill)) return std::nullopt;
    return v;
}

}  // namespace obsgrid
