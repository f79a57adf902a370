#pragma once
// The text table the display shows: the table header, one line per channel
// of the last stored report and the linear combination's line.
//
// A report leaves, per channel, the few numbers only the table shows (the
// frequency column, the relative offset, the raw items); at its end it hands
// over its log column texts, which the table keeps. The lines are laid out
// when they are asked for (the display does ten times a second), not for
// every report, and show the last report that ended even while the next one
// is being stored.
//
// Not locked itself: the data object calls it under its own lock.

#include "base/CounterLimits.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TZVM_DisplayTable {
public:
    static constexpr int MaxKanal = MaxChannels;
    using TTexts = std::array<std::string, MaxKanal + 1>;

    /// What a channel's line shows besides its log texts.
    struct TLine {
        double Frequ = 0.0;  ///< frequency column in Hz (phase and raw-data modes)
        double Offset = 0.0; ///< relative frequency offset (frequency modes)
        int Decimals = 0;    ///< decimals of the frequency column
        bool Dashed = false; ///< frequency column shown as dashes
        uint16_t T3 = 0;     ///< raw items as the report gave them (raw-data mode)
        uint16_t T2 = 0;
        uint16_t T1 = 0;
    };

    /// The report's settings the table header and the lines depend on.
    struct THeader {
        uint16_t HeaderWord = 0;
        uint8_t Mode = 7;
        uint8_t FrequConvMode = 0;
        int32_t Lost = 0;
        char DecimalSeparator = '.';
    };

    /// The linear combination of a report that has one.
    struct TLinComb {
        double Frequ = 0.0;
        double Offset = 0.0; ///< relative offset (frequency modes)
    };

    /// The line of channel K (1..24) of the report being stored.
    TLine& Next(int K) { return next_[static_cast<size_t>(K)]; }

    /// A report's log column texts of one kind: each channel's, and the
    /// record's join of them (perhaps with more behind, or "" when the
    /// record has none).
    struct TColumn {
        const TTexts& Texts;
        const std::string& Joined;
    };

    /// The report being stored has ended with channels 1..channels: it is
    /// what the table shows from now on. values, frequs and phaDiffs are its
    /// log columns; linComb is null when it has no combination.
    void Publish(const THeader& header, int channels, TColumn values, TColumn frequs, TColumn phaDiffs,
                 const TLinComb* linComb);
    /// Shows nothing again (and forgets the combination).
    void Clear();

    /// Header, lines and combination of the last published report; "" before
    /// the first.
    const std::string& Text();
    /// 0 the table header, 1..channels a channel's line; "" beyond.
    std::string LineText(int index) const;
    /// The last combination's line ("" while no report had one).
    std::string LinCombLine() const;

    /// A frequency in its 22-character column (11 decimals, fewer when the
    /// value is too wide, the out-of-range value when even none fit).
    static void AppendFrequText(std::string& out, double f, char sep);

private:
    // A published report's texts of one kind, joined, and where each
    // channel's text ends.
    struct TJoined {
        std::string Text;
        std::array<uint32_t, MaxKanal + 1> End{};
        void Keep(const TColumn& column, int channels);
        std::string_view Of(int K) const;
    };

    void AppendHeader(std::string& out) const;
    void AppendLine(std::string& out, int K) const;
    void AppendLinComb(std::string& out) const;
    void AppendFrequencyColumn(std::string& out, const TLine& line) const;

    std::array<TLine, MaxKanal + 1> next_{};
    std::array<TLine, MaxKanal + 1> lines_{};
    THeader header_{};
    int channels_ = 0;
    bool published_ = false;
    TJoined values_, frequs_, phaDiffs_;
    bool linCombShown_ = false; // the published report has a combination
    bool linCombKnown_ = false; // some report since the last Clear had one
    uint8_t linCombMode_ = 0;
    char linCombSeparator_ = '.';
    TLinComb linComb_{};
    std::string text_;
    bool stale_ = false;
};
