#pragma once
// What the graph shows of every column it holds, kept so that the picture can
// be drawn again at once when the scale, the quantity or the offset choice
// changes, and so that "Auto" can fit the scale to the visible traces.
// "Remove offset" takes away each channel's linear phase trend since its run
// began (in the frequency views: the mean frequency since then), the way a
// time-and-frequency engineer subtracts the frequency offset to see the noise.
// Pure arithmetic, no Qt.

#include "base/CounterLimits.h"
#include <array>
#include <cstdint>
#include <vector>

#include "display/GraphScale.h"
#include "measurement/ZVM_GraphColumn.h"

class TGraphTraces {
public:
    static constexpr int Columns = GraphColumns;
    static constexpr int MaxChannel = 12;

    TGraphTraces();

    /// Forgets every column and every channel's run (a new connection).
    void Restart();

    /// Keeps one column's values of channels 1..12; nominal holds the
    /// channels' nominal frequencies. A channel without a value (NaN) ends its run.
    void Take(const TZVM_GraphColumn& column,
              const std::array<double, TZVM_GraphColumn::MaxKanal + 1>& nominal);

    /// Whether the column holds values taken since the last restart.
    bool Holds(int x) const { return held_.at(static_cast<size_t>(x)); }

    /// Deflection in pixels above the centre line of a channel in a held
    /// column; false when the channel had no value there.
    bool Deflection(int x, int channel, TGraphQuantity quantity, double scale, bool removeOffset,
                    double& v) const;

    /// The value of a channel in a column in the quantity's unit (ps, 1E-12,
    /// µHz), with the offset removed when asked; NaN when unknown.
    double Value(int x, int channel, TGraphQuantity quantity, bool removeOffset) const;

    /// The smallest scale of the 1-2-5 series at which every held value of
    /// the enabled channels 1..channels fits into a picture of the given
    /// height, a few pixels inside its border. 0 when nothing is held.
    double FitScale(TGraphQuantity quantity, bool removeOffset, int channels, const bool* enabled,
                    int height) const;

private:
    static constexpr int Quantities = 3;
    struct TCell {
        double PhaDiff = 0;                      ///< periods
        double Frequ = 0;                        ///< Hz after conversion
        double Nominal = 0;                      ///< Hz
        std::array<double, Quantities> Offset{}; ///< the trend at this point, per quantity
    };
    /// A channel's run: sums of a least-squares line of the phase in ps
    /// against the report count, and the sums of the frequencies.
    struct TRun {
        double N = 0, St = 0, Stt = 0, Sy = 0, Sty = 0;
        double Y0 = 0;    ///< the run's first phase, kept out of the sums for their precision
        double FreqN = 0; ///< reports of the frequency run
        std::array<double, Quantities> FreqSum{};
    };
    TCell& Cell(int x, int channel)
    {
        return cells_[static_cast<size_t>(x) * MaxChannel + static_cast<size_t>(channel - 1)];
    }
    const TCell& Cell(int x, int channel) const
    {
        return cells_[static_cast<size_t>(x) * MaxChannel + static_cast<size_t>(channel - 1)];
    }

    /// Largest |value| in one column for the fitted channels.
    double ColumnLargest(int x, TGraphQuantity quantity, bool removeOffset, uint32_t channelMask) const;

    std::vector<TCell> cells_;
    std::vector<bool> held_;
    std::array<TRun, MaxChannel + 1> runs_{};
    /// FitScale's largest value of each column, for one choice of quantity,
    /// offset and channels: a cell never changes once taken, so a tick fits
    /// the scale from the columns it took instead of all 1002 of them.
    struct TFitCache {
        bool Valid = false;
        TGraphQuantity Quantity = TGraphQuantity::PhaDiff;
        bool RemoveOffset = false;
        uint32_t ChannelMask = 0;
        std::vector<double> Largest; ///< per column; 0 for a column not held
        std::vector<bool> Stale;     ///< taken since the column's largest was found
    };
    mutable TFitCache fit_;
};

/// The value of the 1-2-5 series (…, 0.5, 1, 2, 5, 10, …) at or above a
/// positive value; 0 for a value that is not positive or not finite.
double NextScaleStep(double value);
