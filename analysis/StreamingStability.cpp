#include "analysis/StreamingStability.h"

#include "analysis/AllanVariance.h"
#include "analysis/ChiSquared.h"
#include "analysis/CompensatedSum.h"
#include "analysis/GreenhallEdf.h"
#include "analysis/HadamardVariance.h"
#include "analysis/ModifiedAllanVariance.h"
#include "analysis/NoiseAccumulator.h"
#include "analysis/NoiseIdentification.h"
#include "analysis/Stability.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Levels 0 .. log2(kFullStrideFactor) keep every term (stride 1).
constexpr int kDenseLevels =
    std::countr_zero(static_cast<uint64_t>(TStreamingStability::kFullStrideFactor)) + 1;

int Order(TDeviation d)
{
    return d == TDeviation::Ohdev || d == TDeviation::Hdev ? 3 : 2;
}

} // namespace

struct TStreamingStability::TState {
    // Fixed-capacity history; Age(0) is the newest value. Sized once in Reset.
    class TRing {
    public:
        void Reset(size_t needed)
        {
            Buf_.assign(std::bit_ceil(needed), 0.0);
            Mask_ = Buf_.size() - 1;
            Head_ = 0;
        }
        void Push(double v)
        {
            Head_ = (Head_ + 1) & Mask_;
            Buf_[Head_] = v;
        }
        double Age(size_t a) const { return Buf_[(Head_ - a) & Mask_]; }
        size_t Bytes() const { return Buf_.capacity() * sizeof(double); }

    private:
        std::vector<double> Buf_;
        size_t Mask_ = 0;
        size_t Head_ = 0;
    };

    // Sum of squared terms: short plain runs, then a compensated total.
    class TTermAccumulator {
    public:
        void Add(double d)
        {
            Run_ += d * d;
            ++Terms_;
            if (++Pending_ == 64) {
                Total_.Add(Run_);
                Run_ = 0.0;
                Pending_ = 0;
            }
        }
        /// Terms summed elsewhere: their sum of squares and their number.
        void AddRun(double sumSquares, int64_t terms)
        {
            Total_.Add(sumSquares);
            Terms_ += terms;
        }
        TTermSum Sum() const
        {
            TCompensatedSum t = Total_;
            t.Add(Run_);
            return {t.Value(), Terms_};
        }

    private:
        TCompensatedSum Total_;
        double Run_ = 0.0;
        int Pending_ = 0;
        int64_t Terms_ = 0;
    };

    // One averaging factor m = 2^k with its stride s: the phase sampled every s
    // points, the sums of s-point blocks, the sums of m-point windows (R = m / s
    // blocks) at every s-th start, and the three sums of squared terms.
    struct TLevel {
        int64_t M = 1;
        int64_t S = 1;
        int64_t R = 1;
        TRing Samples; ///< x at multiples of S, ages up to 3R
        TRing Blocks;  ///< block sums, ages up to R
        TRing Windows; ///< window sums, ages up to 2R
        int64_t BlocksPushed = 0;
        double WindowSum = 0.0;
        /// Stride-1 levels: the MDEV term w0 - 2 w1 + w2 of the three m-point
        /// windows ending at the newest point.
        double ModTerm = 0.0;
        int64_t SinceExact = 0;
        TTermAccumulator Allan, Hadamard, Modified;
        /// Hadamard terms starting at multiples of m only: HDEV.
        TTermAccumulator HadamardSpaced;
        TNoiseAccumulator Noise;

        void Reset(int k)
        {
            M = int64_t{1} << k;
            S = TStreamingStability::StrideFor(M);
            R = M / S;
            // Stride-1 levels read the phase history all of them share.
            if (S > 1) {
                Samples.Reset(static_cast<size_t>(3 * R + 1));
                Blocks.Reset(static_cast<size_t>(R + 1));
                Windows.Reset(static_cast<size_t>(2 * R + 1));
            }
            BlocksPushed = 0;
            WindowSum = 0.0;
            ModTerm = 0.0;
            SinceExact = 0;
            Allan = Hadamard = Modified = HadamardSpaced = TTermAccumulator{};
            Noise.Clear();
        }
        size_t Bytes() const { return sizeof(TLevel) + Samples.Bytes() + Blocks.Bytes() + Windows.Bytes(); }
    };

    double Tau0 = 1.0;
    int64_t N = 0;
    int64_t GapRuns = 0;
    int64_t LastGap = -1; ///< index of the newest missing point
    /// Sums of aligned blocks of 2^j points, built like a binary counter:
    /// Pending[j] holds the first half of the block now filling at size 2^j.
    std::array<double, kLevels> Pending{};
    std::array<double, kLevels> Completed{};
    std::array<TLevel, kLevels> Levels;
    /// The phase of the last kHistory points and then of the batch being
    /// added, oldest first (0 for a gap, and 0 before the first point). The
    /// stride-1 levels read their terms from here, one level at a time over
    /// a batch, so that each level's sums stay in registers and the history
    /// stays in the cache.
    static constexpr size_t kHistory = 3 * kFullStrideFactor;
    static constexpr size_t kBatch = 1024;
    /// Room for several batches after the history: the history moves back
    /// to the front only when the room is used up. The live view hands over
    /// a few hundred points at a time, and moving 24 KB that has gone cold
    /// for every second of them cost a third as much as the terms.
    static constexpr size_t kRoom = 4 * kBatch;
    std::vector<double> Lin;
    size_t Fill = kHistory;
    /// LastGap as it stood after each point of the batch.
    std::array<int64_t, kBatch> GapAfter{};

    void Reset(double t)
    {
        Tau0 = t;
        N = 0;
        GapRuns = 0;
        LastGap = -1;
        Pending.fill(0.0);
        Completed.fill(0.0);
        Lin.assign(kHistory + kRoom, 0.0);
        Fill = kHistory;
        for (int k = 0; k < kLevels; ++k)
            Levels[static_cast<size_t>(k)].Reset(k);
    }

    /// Count (at most kBatch) points; a NaN or an infinity is a gap.
    void AddBatch(const double* points, size_t count)
    {
        if (Fill + count > Lin.size()) {
            std::copy(Lin.begin() + static_cast<std::ptrdiff_t>(Fill - kHistory),
                      Lin.begin() + static_cast<std::ptrdiff_t>(Fill), Lin.begin());
            Fill = kHistory;
        }
        const int64_t first = N;
        for (size_t i = 0; i < count; ++i) {
            const double x = std::isfinite(points[i]) ? points[i] : NAN;
            AddOne(x);
            Lin[Fill + i] = std::isnan(x) ? 0.0 : x;
            GapAfter[i] = LastGap;
        }
        for (int k = 0; k < kDenseLevels; ++k)
            DenseRun(Levels[static_cast<size_t>(k)], first, count);
        Fill += count;
    }

    // Everything of one point but the stride-1 levels' terms.
    void AddOne(double x)
    {
        const int64_t n = N++;
        const bool gap = std::isnan(x);
        if (gap) {
            if (LastGap != n - 1)
                ++GapRuns;
            LastGap = n;
        }
        // Block sums ending at n: sizes 2^j for j up to the trailing ones of n.
        const int endOrder = std::countr_one(static_cast<uint64_t>(n));
        double block = gap ? 0.0 : x;
        Completed[0] = block;
        for (int j = 1; j <= endOrder && j < kLevels; ++j) {
            block = Pending[static_cast<size_t>(j - 1)] + block;
            Completed[static_cast<size_t>(j)] = block;
        }
        if (endOrder < kLevels)
            Pending[static_cast<size_t>(endOrder)] = block;
        // Sample points: n a multiple of 2^startOrder.
        const int startOrder = n == 0 ? 64 : std::countr_zero(static_cast<uint64_t>(n));

        for (int k = 0; k < kDenseLevels && k <= startOrder; ++k)
            Levels[static_cast<size_t>(k)].Noise.Add(x);
        for (int k = kDenseLevels; k < kLevels; ++k) {
            TLevel& L = Levels[static_cast<size_t>(k)];
            const int strideOrder = std::countr_zero(static_cast<uint64_t>(L.S));
            const bool sample = strideOrder <= startOrder;
            const bool blockEnd = strideOrder <= endOrder;
            const bool noise = k <= startOrder;
            if (!sample && !blockEnd && !noise)
                break; // levels above have larger strides and factors: nothing for them either
            if (noise)
                L.Noise.Add(x);
            if (sample)
                OnSample(L, n, x);
            if (blockEnd)
                OnBlock(L, n, Completed[static_cast<size_t>(strideOrder)]);
        }
    }

    static double Sum(const double* p, size_t count)
    {
        // Four lanes, so that the adds need not wait for each other.
        double a[4] = {0.0, 0.0, 0.0, 0.0};
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
            for (size_t l = 0; l < 4; ++l)
                a[l] += p[i + l];
        for (; i < count; ++i)
            a[0] += p[i];
        return (a[0] + a[1]) + (a[2] + a[3]);
    }

    // A stride-1 level over the batch of Count points from index First:
    // every term ending at each of them. The squares are summed over runs of
    // kRun points and then added to the compensated totals.
    //
    // As the three m-point windows before a point slide on by one, their
    // MDEV term w0 - 2 w1 + w2 moves by x0 - 3 x1 + 3 x2 - x3: the point's
    // Hadamard difference h, which is at hand anyway. One addition instead
    // of sliding three sums, and one of small numbers (the windows' sums
    // carry the phase's whole offset). Every m points the term is summed
    // afresh from the history, so that rounding cannot build up over weeks.
    void DenseRun(TLevel& l, int64_t first, size_t count)
    {
        const int64_t m = l.M;
        const auto M = static_cast<size_t>(m);
        const double* base = Lin.data() + Fill;
        double d = l.ModTerm;
        int64_t since = l.SinceExact;
        const auto exact = [&](const double* x) {
            return Sum(x - M + 1, M) - 2.0 * Sum(x - 2 * M + 1, M) + Sum(x - 3 * M + 1, M);
        };
        for (size_t from = 0; from < count; from += kRun) {
            const size_t to = std::min(count, from + kRun);
            const int64_t nFrom = first + static_cast<int64_t>(from);
            if (nFrom >= 3 * m && GapAfter[to - 1] < nFrom - 3 * m)
                FullRun(l, base + from, to - from, nFrom, d, since, exact);
            else
                EdgeRun(l, base, first, from, to, d, since, exact);
        }
        l.ModTerm = d;
        l.SinceExact = since;
    }

    static constexpr size_t kRun = 64;

    // A run in which every term is complete and has no gap: no tests per
    // point. The terms EdgeRun would add, in three plain loops: the Allan
    // and Hadamard terms two points at a time (keeping each h), the spaced
    // Hadamard terms at the multiples of m, and the sliding MDEV term
    // between its exact sums (in EdgeRun's order: it is a running sum).
    template <typename Exact>
    static void FullRun(TLevel& l, const double* x, size_t len, int64_t nFrom, double& d, int64_t& since,
                        const Exact& exact)
    {
        const int64_t m = l.M;
        const auto M = static_cast<size_t>(m);
        std::array<double, kRun> hs;
        // Two points at a time in the two lanes of a vector register.
        using TPair = double __attribute__((vector_size(16)));
        const auto load = [](const double* p) {
            TPair v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        TPair sa2 = {0.0, 0.0}, sh2 = {0.0, 0.0};
        size_t i = 0;
        for (; i + 2 <= len; i += 2) {
            const TPair x0 = load(x + i), x1 = load(x + i - M), x2 = load(x + i - 2 * M),
                        x3 = load(x + i - 3 * M);
            const TPair a = x0 - 2.0 * x1 + x2;
            const TPair h = (x0 - x3) - 3.0 * (x1 - x2);
            sa2 += a * a;
            sh2 += h * h;
            std::memcpy(&hs[i], &h, sizeof h);
        }
        double sa = sa2[0] + sa2[1], sh = sh2[0] + sh2[1];
        for (; i < len; ++i) {
            const double x0 = x[i], x1 = x[i - M], x2 = x[i - 2 * M], x3 = x[i - 3 * M];
            const double a = x0 - 2.0 * x1 + x2;
            const double h = (x0 - x3) - 3.0 * (x1 - x2);
            sa += a * a;
            sh += h * h;
            hs[i] = h;
        }
        const auto terms = static_cast<int64_t>(len);
        l.Allan.AddRun(sa, terms);
        l.Hadamard.AddRun(sh, terms);
        if (m == 1) {
            // Every point is a multiple of 1, and the term of one-point
            // windows is the Allan term itself.
            l.HadamardSpaced.AddRun(sh, terms);
            l.Modified.AddRun(sa, terms);
            d = x[len - 1] - 2.0 * x[len - 1 - M] + x[len - 1 - 2 * M];
            return;
        }
        double sd = 0.0;
        int64_t td = 0;
        for (auto j = static_cast<size_t>(-nFrom & (m - 1)); j < len; j += M) {
            sd += hs[j] * hs[j];
            ++td;
        }
        l.HadamardSpaced.AddRun(sd, td);
        double sm = 0.0;
        for (size_t j = 0; j < len;) {
            const size_t end = std::min(len, j + static_cast<size_t>(m - 1 - since));
            since += static_cast<int64_t>(end - j);
            for (; j < end; ++j) {
                d += hs[j];
                sm += d * d;
            }
            if (j < len) {
                d = exact(x + j);
                since = 0;
                sm += d * d;
                ++j;
            }
        }
        l.Modified.AddRun(sm, terms);
    }

    // A run at the start or near a gap: each term is tested.
    template <typename Exact>
    void EdgeRun(TLevel& l, const double* base, int64_t first, size_t from, size_t to, double& d,
                 int64_t& since, const Exact& exact) const
    {
        const int64_t m = l.M;
        const auto M = static_cast<size_t>(m);
        double sa = 0.0, sh = 0.0, sm = 0.0, sd = 0.0;
        int64_t ta = 0, th = 0, tm = 0, td = 0;
        // A Hadamard term ending at a multiple of m starts at one: HDEV's.
        const int64_t spaced = m - 1;
        for (size_t i = from; i < to; ++i) {
            const int64_t n = first + static_cast<int64_t>(i);
            const int64_t lastGap = GapAfter[i];
            const double* x = base + i;
            const double x0 = x[0], x1 = *(x - M), x2 = *(x - 2 * M), x3 = *(x - 3 * M);
            const double h = (x0 - x3) - 3.0 * (x1 - x2);
            if (n >= 2 * m && lastGap < n - 2 * m) {
                const double a = x0 - 2.0 * x1 + x2;
                sa += a * a;
                ++ta;
            }
            if (n >= 3 * m && lastGap < n - 3 * m) {
                sh += h * h;
                ++th;
                if ((n & spaced) == 0) {
                    sd += h * h;
                    ++td;
                }
            }
            if (++since >= m) {
                d = exact(x);
                since = 0;
            } else {
                d += h;
            }
            // The windows cover [n - 3m + 1, n]; the term starts at j.
            const int64_t j = n + 1 - 3 * m;
            if (j >= 0 && lastGap < j) {
                sm += d * d;
                ++tm;
            }
        }
        l.Allan.AddRun(sa, ta);
        l.Hadamard.AddRun(sh, th);
        l.HadamardSpaced.AddRun(sd, td);
        l.Modified.AddRun(sm, tm);
    }

    void OnSample(TLevel& l, int64_t n, double x)
    {
        l.Samples.Push(x);
        const int64_t R = l.R;
        if (n >= 2 * l.M && LastGap < n - 2 * l.M)
            l.Allan.Add(l.Samples.Age(0) - 2.0 * l.Samples.Age(R) + l.Samples.Age(2 * R));
        if (n >= 3 * l.M && LastGap < n - 3 * l.M) {
            const double h =
                (l.Samples.Age(0) - l.Samples.Age(3 * R)) - 3.0 * (l.Samples.Age(R) - l.Samples.Age(2 * R));
            l.Hadamard.Add(h);
            if ((n & (l.M - 1)) == 0)
                l.HadamardSpaced.Add(h);
        }
    }

    void OnBlock(TLevel& l, int64_t n, double block)
    {
        l.Blocks.Push(block);
        ++l.BlocksPushed;
        const int64_t R = l.R;
        if (l.BlocksPushed <= R) {
            l.WindowSum += block;
        } else if (++l.SinceExact >= R) {
            // Sum the window afresh now and then so that rounding cannot
            // build up over weeks of sliding updates.
            double w = 0.0;
            for (int64_t a = 0; a < R; ++a)
                w += l.Blocks.Age(static_cast<size_t>(a));
            l.WindowSum = w;
            l.SinceExact = 0;
        } else {
            l.WindowSum += block - l.Blocks.Age(static_cast<size_t>(R));
        }
        if (l.BlocksPushed < R)
            return;
        l.Windows.Push(l.WindowSum);
        // The window just completed covers [n - m + 1, n]; with the two
        // windows m and 2m before it, it forms the term starting at j.
        const int64_t j = n + 1 - 3 * l.M;
        if (j >= 0 && LastGap < j)
            l.Modified.Add(l.Windows.Age(0) - 2.0 * l.Windows.Age(R) + l.Windows.Age(2 * R));
    }
};

TStreamingStability::TStreamingStability() : State(std::make_unique<TState>())
{
    State->Reset(1.0);
}

TStreamingStability::~TStreamingStability() = default;

void TStreamingStability::Reset(double tau0)
{
    State->Reset(tau0);
}

void TStreamingStability::AddPoint(double x)
{
    State->AddBatch(&x, 1);
}

void TStreamingStability::AddPoints(const double* x, size_t count)
{
    for (size_t done = 0; done < count; done += TState::kBatch)
        State->AddBatch(x + done, std::min(TState::kBatch, count - done));
}

void TStreamingStability::AddGap()
{
    const double gap = NAN;
    State->AddBatch(&gap, 1);
}

int64_t TStreamingStability::Points() const
{
    return State->N;
}

int64_t TStreamingStability::Gaps() const
{
    return State->GapRuns;
}

double TStreamingStability::Tau0() const
{
    return State->Tau0;
}

TStabilityResult TStreamingStability::Snapshot(TDeviation d, double cf) const
{
    TStabilityResult result;
    result.Deviation = d;
    result.Tau0 = State->Tau0;
    result.Points = State->N;
    result.Gaps = State->GapRuns;
    if (d != TDeviation::Oadev && d != TDeviation::Mdev && d != TDeviation::Tdev && d != TDeviation::Ohdev &&
        d != TDeviation::Hdev) {
        result.Notes.push_back(std::string(DeviationName(d)) + " is not kept live");
        return result;
    }
    const int64_t maxAf = LargestAveragingFactor(State->N, d);
    const double tau0 = State->Tau0;
    const TState::TLevel* told = nullptr; // the longest level so far with enough points to tell the noise
    for (const TState::TLevel& L : State->Levels) {
        if (L.M > maxAf)
            break;
        const TTermSum sum = d == TDeviation::Oadev   ? L.Allan.Sum()
                             : d == TDeviation::Ohdev ? L.Hadamard.Sum()
                             : d == TDeviation::Hdev  ? L.HadamardSpaced.Sum()
                                                      : L.Modified.Sum();
        if (L.Noise.Count(1) >= kMinB1Points && L.Noise.Count(2) >= 1)
            told = &L;
        if (sum.Terms == 0)
            continue;
        // Too few points at this level: the noise is told at the longest
        // octave below that has enough (the batch engine can take any factor
        // between; the row says which one it used).
        const TState::TLevel& N = told ? *told : L;
        const auto ratio = [&]() -> std::optional<double> {
            const TTermSum mod = N.Modified.Sum();
            const TTermSum plain = N.Allan.Sum();
            if (mod.Terms == 0 || plain.Terms == 0 || !(plain.SumSquares > 0))
                return std::nullopt;
            return ModifiedAllanVariance(mod, N.M, tau0) / AllanVariance(plain, N.M, tau0);
        };
        const int alpha = IdentifyNoise(N.Noise, Order(d) == 3 ? TNoiseFamily::Hadamard : TNoiseFamily::Allan,
                                        N.M, ratio, 0);
        TStabilityRow row;
        row.Af = L.M;
        row.Tau = static_cast<double>(L.M) * tau0;
        row.N = sum.Terms;
        row.Alpha = alpha;
        if (told != &L)
            row.AlphaAf = told ? told->M : 0;
        double variance = 0.0;
        switch (d) {
        case TDeviation::Oadev:
            variance = AllanVariance(sum, L.M, tau0);
            break;
        case TDeviation::Ohdev:
        case TDeviation::Hdev:
            variance = HadamardVariance(sum, L.M, tau0);
            break;
        case TDeviation::Mdev:
            variance = ModifiedAllanVariance(sum, L.M, tau0);
            break;
        default:
            variance = TimeVariance(sum, L.M, tau0);
            break;
        }
        row.Variance = variance;
        row.Sigma = std::sqrt(variance);
        const TVarianceFilter filter = (d == TDeviation::Mdev || d == TDeviation::Tdev)
                                           ? TVarianceFilter::Modified
                                           : TVarianceFilter::Unmodified;
        // HDEV's terms do not overlap (S = 1); the others overlap by m over the stride.
        const double overlap = d == TDeviation::Hdev ? 1.0 : static_cast<double>(L.R);
        row.Edf = GreenhallEdf(alpha, Order(d), L.M, filter, overlap, sum.Terms);
        if (const auto ci = ConfidenceLimits(*row.Sigma, row.Edf, cf)) {
            row.Min = ci->Min;
            row.Max = ci->Max;
        }
        result.Rows.push_back(row);
    }
    return result;
}

size_t TStreamingStability::MemoryBytes() const
{
    size_t bytes = sizeof(*this) + sizeof(TState) + State->Lin.capacity() * sizeof(double);
    for (const TState::TLevel& L : State->Levels)
        bytes += L.Bytes() - sizeof(TState::TLevel);
    return bytes;
}
