#pragma once
// What the display reads from the measurement data object each tick. The
// main window passes the data object through TZVM_DisplayData; tests pass
// their own values.

#include <cstdint>
#include <string>

class TDisplayData {
public:
    virtual ~TDisplayData() = default;

    /// Text table of the last report.
    virtual std::string GetDisplayText() = 0;
    /// The last report as text.
    virtual std::string GetReportText() = 0;
    /// Ring column the graph draws.
    virtual int32_t GetGraphColumn() = 0;
    /// Moves the graph column on; false when no report is pending.
    virtual bool NextGraphColumn() = 0;
    /// Phase difference in periods of channel 1..24 in a column.
    virtual double PhaDiff(int32_t kanal, int32_t xkoord) = 0;
    /// Frequency in Hz after the conversion of channel 0..24 in a column.
    virtual double FrequConv(int32_t kanal, int32_t xkoord) = 0;
    /// Nominal frequency in Hz of channel 0..24.
    virtual double Nom_Frequ(int32_t kanal) = 0;
};
