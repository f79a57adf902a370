#include "display/GraphTraces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Pixels a fitted trace keeps from the border: off-scale channels are stacked
// up to twelve pixels inside it, a fitted trace stays clear of that stack.
constexpr int FitMargin = 16;
constexpr double PixelsPerDivision = 100;

size_t Index(TGraphQuantity quantity)
{
    return static_cast<size_t>(quantity);
}

/// The value in the quantity's unit: ps, 1E-12 or µHz.
double RawValue(TGraphQuantity quantity, double phaDiff, double frequ, double nominal)
{
    if (std::isnan(frequ))
        return NaN;
    switch (quantity) {
    case TGraphQuantity::PhaDiff:
        // A channel without a frequency has no time scale for its phase: the centre line.
        return frequ == 0 ? 0 : phaDiff * 1e12 / frequ;
    case TGraphQuantity::RelFre:
        return nominal == 0 ? 0 : (frequ - nominal) / nominal * 1e12;
    case TGraphQuantity::AbsFre:
        break;
    }
    return (frequ - nominal) * 1e6;
}

} // namespace

double NextScaleStep(double value)
{
    if (!(value > 0) || !std::isfinite(value))
        return 0;
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // A value that already is a step stays that step despite the rounding of log10.
        if (m * decade >= value * (1 - 1e-12))
            return m * decade;
    }
    return 10 * decade;
}

TGraphTraces::TGraphTraces() : cells_(static_cast<size_t>(Columns) * MaxChannel), held_(Columns, false)
{
    fit_.Largest.assign(Columns, 0.0);
    fit_.Stale.assign(Columns, true);
}

void TGraphTraces::Restart()
{
    std::fill(held_.begin(), held_.end(), false);
    runs_.fill(TRun{});
    fit_.Valid = false;
}

void TGraphTraces::Take(const TZVM_GraphColumn& column,
                        const std::array<double, TZVM_GraphColumn::MaxKanal + 1>& nominal)
{
    const int x = column.X;
    if (x < 0 || x >= Columns)
        return;
    held_[static_cast<size_t>(x)] = true;
    fit_.Stale[static_cast<size_t>(x)] = true;
    for (int ch = 1; ch <= MaxChannel; ++ch) {
        const auto i = static_cast<size_t>(ch);
        TCell& cell = Cell(x, ch);
        cell.PhaDiff = column.PhaDiff[i];
        cell.Frequ = column.FrequConv[i];
        cell.Nominal = nominal[i];
        TRun& run = runs_[i];
        cell.Offset.fill(0);
        // The frequency views take away the run's mean frequency; a report
        // without a frequency ends that run.
        if (std::isnan(cell.Frequ)) {
            run.FreqN = 0;
            run.FreqSum.fill(0);
        } else {
            run.FreqN += 1;
            for (const TGraphQuantity q : {TGraphQuantity::RelFre, TGraphQuantity::AbsFre}) {
                run.FreqSum[Index(q)] += RawValue(q, cell.PhaDiff, cell.Frequ, cell.Nominal);
                cell.Offset[Index(q)] = run.FreqSum[Index(q)] / run.FreqN;
            }
        }
        const double ps = RawValue(TGraphQuantity::PhaDiff, cell.PhaDiff, cell.Frequ, cell.Nominal);
        if (std::isnan(ps)) {
            // The line of a phase run that broke says nothing about what follows.
            run.N = run.St = run.Stt = run.Sy = run.Sty = 0;
            continue;
        }
        if (run.N == 0)
            run.Y0 = ps;
        const double t = run.N;
        const double y = ps - run.Y0;
        run.N += 1;
        run.St += t;
        run.Stt += t * t;
        run.Sy += y;
        run.Sty += t * y;
        const double det = run.N * run.Stt - run.St * run.St;
        const double slope = det > 0 ? (run.N * run.Sty - run.St * run.Sy) / det : 0;
        const double intercept = (run.Sy - slope * run.St) / run.N;
        cell.Offset[Index(TGraphQuantity::PhaDiff)] = run.Y0 + intercept + slope * t;
    }
}

double TGraphTraces::Value(int x, int channel, TGraphQuantity quantity, bool removeOffset) const
{
    const TCell& cell = Cell(x, channel);
    const double raw = RawValue(quantity, cell.PhaDiff, cell.Frequ, cell.Nominal);
    return removeOffset ? raw - cell.Offset[Index(quantity)] : raw;
}

bool TGraphTraces::Deflection(int x, int channel, TGraphQuantity quantity, double scale, bool removeOffset,
                              double& v) const
{
    const TCell& cell = Cell(x, channel);
    if (std::isnan(cell.Frequ))
        return false;
    if (quantity == TGraphQuantity::PhaDiff && cell.Frequ != 0 && std::isnan(cell.PhaDiff))
        return false;
    if (!removeOffset) {
        // The very arithmetic of the plain views, so their rows stay what they were.
        v = GraphDeflection(quantity, scale, cell.PhaDiff, cell.Frequ, cell.Nominal);
        return true;
    }
    v = Value(x, channel, quantity, true) * PixelsPerDivision / scale;
    return true;
}

double TGraphTraces::ColumnLargest(int x, TGraphQuantity quantity, bool removeOffset,
                                   uint32_t channelMask) const
{
    double largest = 0;
    for (int ch = 1; ch <= MaxChannel; ++ch) {
        if ((channelMask & (1u << ch)) == 0)
            continue;
        const double v = Value(x, ch, quantity, removeOffset);
        if (std::isfinite(v))
            largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

double TGraphTraces::FitScale(TGraphQuantity quantity, bool removeOffset, int channels, const bool* enabled,
                              int height) const
{
    channels = std::clamp(channels, 0, MaxChannel);
    uint32_t mask = 0;
    for (int ch = 1; ch <= channels; ++ch)
        if (enabled[ch])
            mask |= 1u << ch;
    if (!fit_.Valid || fit_.Quantity != quantity || fit_.RemoveOffset != removeOffset ||
        fit_.ChannelMask != mask) {
        fit_.Valid = true;
        fit_.Quantity = quantity;
        fit_.RemoveOffset = removeOffset;
        fit_.ChannelMask = mask;
        std::fill(fit_.Stale.begin(), fit_.Stale.end(), true);
    }
    double largest = 0;
    for (int x = 0; x < Columns; ++x) {
        const auto i = static_cast<size_t>(x);
        if (fit_.Stale[i]) {
            fit_.Largest[i] = held_[i] ? ColumnLargest(x, quantity, removeOffset, mask) : 0.0;
            fit_.Stale[i] = false;
        }
        largest = std::max(largest, fit_.Largest[i]);
    }
    const double room = height * 0.5 - FitMargin;
    if (largest == 0 || room <= 0)
        return 0;
    return NextScaleStep(largest * PixelsPerDivision / room);
}
