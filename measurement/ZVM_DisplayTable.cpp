#include "measurement/ZVM_DisplayTable.h"

#include "measurement/ShortCopy.h"
#include "measurement/ZVM_NumberTexts.h"

#include <string_view>

namespace {

constexpr std::string_view CrLf = "\r\n";

constexpr std::string_view TitleA = "              Phase           |      Frequency      |";
constexpr std::string_view RuleA =
    "------------------------------|---------------------|-----------------------------";
constexpr std::string_view TitleB = "           abs. Frequency      |rel.Freq.Offset(Re-Center)|";
constexpr std::string_view RuleB = " ------------------------------|--------------------------|";
constexpr std::string_view TitleC = "        Phase Difference      |";
constexpr std::string_view RuleC = " -----------------------------|";
constexpr std::string_view TitleDStart = "  T3   T2   T1  |";
constexpr std::string_view RuleD =
    " ---------------|------------------------------|---------------------|-----------------------------";
constexpr std::string_view PhaDiffTitles[3] = {"       Phase Difference     ", "  Phase Difference @ 10MHz  ",
                                               "   Phase Difference @ 5MHz  "};

// The frequency column of the log records and the combination's line.
constexpr size_t FrequTextWidth = 22;
constexpr int FrequDecimals = 11;
constexpr double OutOfRangeFrequ = 99999999.999;

bool PhaseLayout(uint8_t mode)
{
    return mode == 0 || mode == 1;
}

bool FrequencyLayout(uint8_t mode)
{
    return mode == 2 || mode == 3;
}

bool PhaseDifferenceLayout(uint8_t mode)
{
    return mode == 4 || mode == 5;
}

} // namespace

void TZVM_DisplayTable::TJoined::Keep(const TColumn& column, int channels)
{
    size_t end = 0;
    for (int k = 1; k <= channels; ++k) {
        end += column.Texts[static_cast<size_t>(k)].size();
        End[static_cast<size_t>(k)] = static_cast<uint32_t>(end);
    }
    // The record has joined the texts already; only a record without them
    // (its first channel's text empty) needs them joined here.
    if (column.Joined.size() >= end) {
        Text.assign(column.Joined, 0, end);
        return;
    }
    Text.resize(end);
    char* p = Text.data();
    for (int k = 1; k <= channels; ++k) {
        const std::string& text = column.Texts[static_cast<size_t>(k)];
        CopyShortText(p, text.data(), text.size());
        p += text.size();
    }
}

std::string_view TZVM_DisplayTable::TJoined::Of(int K) const
{
    const size_t start = End[static_cast<size_t>(K - 1)];
    return std::string_view(Text).substr(start, End[static_cast<size_t>(K)] - start);
}

void TZVM_DisplayTable::Publish(const THeader& header, int channels, TColumn values, TColumn frequs,
                                TColumn phaDiffs, const TLinComb* linComb)
{
    header_ = header;
    channels_ = channels < 0 ? 0 : (channels > MaxKanal ? MaxKanal : channels);
    const uint8_t mode = header.Mode;
    // Only the texts the mode's lines show are kept.
    if (PhaseLayout(mode) || mode == 6)
        values_.Keep(values, channels_);
    if (FrequencyLayout(mode))
        frequs_.Keep(frequs, channels_);
    if (mode <= 6 && !FrequencyLayout(mode))
        phaDiffs_.Keep(phaDiffs, channels_);
    lines_ = next_;
    linCombShown_ = linComb != nullptr;
    if (linComb) {
        linCombKnown_ = true;
        linComb_ = *linComb;
        linCombMode_ = mode;
        linCombSeparator_ = header.DecimalSeparator;
    }
    published_ = true;
    stale_ = true;
}

void TZVM_DisplayTable::Clear()
{
    published_ = false;
    linCombShown_ = linCombKnown_ = false;
    channels_ = 0;
    text_.clear();
    stale_ = false;
}

const std::string& TZVM_DisplayTable::Text()
{
    if (!stale_)
        return text_;
    stale_ = false;
    text_.clear();
    if (!published_)
        return text_;
    AppendHeader(text_);
    for (int k = 1; k <= channels_; ++k)
        AppendLine(text_, k);
    if (linCombShown_) {
        text_.append(CrLf).append(CrLf);
        AppendLinComb(text_);
    }
    return text_;
}

std::string TZVM_DisplayTable::LineText(int index) const
{
    std::string out;
    if (!published_ || index < 0 || index > channels_)
        return out;
    if (index == 0)
        AppendHeader(out);
    else
        AppendLine(out, index);
    return out;
}

std::string TZVM_DisplayTable::LinCombLine() const
{
    std::string out;
    if (linCombKnown_)
        AppendLinComb(out);
    return out;
}

void TZVM_DisplayTable::AppendHeader(std::string& out) const
{
    out.append("Header: ");
    AppendHex4(out, header_.HeaderWord);
    out.append(",  Lost: ");
    AppendInt(out, header_.Lost);
    out.append(CrLf);
    const std::string_view phaDiffTitle =
        PhaDiffTitles[header_.FrequConvMode <= 2 ? header_.FrequConvMode : 0];
    const uint8_t mode = header_.Mode;
    if (PhaseLayout(mode))
        out.append(CrLf).append(TitleA).append(phaDiffTitle).append(CrLf).append(RuleA);
    else if (FrequencyLayout(mode))
        out.append(CrLf).append(TitleB).append(CrLf).append(RuleB);
    else if (PhaseDifferenceLayout(mode))
        out.append(CrLf).append(TitleC).append(CrLf).append(RuleC);
    else if (mode == 6)
        out.append(CrLf).append(TitleDStart).append(TitleA).append(phaDiffTitle).append(CrLf).append(RuleD);
}

void TZVM_DisplayTable::AppendLine(std::string& out, int K) const
{
    const TLine& line = lines_[static_cast<size_t>(K)];
    const uint8_t mode = header_.Mode;
    if (PhaseLayout(mode) || mode == 6) {
        out.append(CrLf);
        if (mode == 6) {
            out.push_back(' ');
            AppendHex4(out, line.T3);
            out.push_back(' ');
            AppendHex4(out, line.T2);
            out.push_back(' ');
            AppendHex4(out, line.T1);
            out.append(" |   ").append(values_.Of(K));
        } else {
            out.append(values_.Of(K)).append(" Pd");
        }
        AppendFrequencyColumn(out, line);
        out.append(" |").append(phaDiffs_.Of(K)).append(" Pd");
    } else if (FrequencyLayout(mode)) {
        out.append("\r\n     ").append(frequs_.Of(K)).append(" Hz |        ");
        AppendSignedExponent(out, line.Offset, header_.DecimalSeparator);
        out.append("    |");
    } else if (PhaseDifferenceLayout(mode)) {
        out.append(CrLf).append(phaDiffs_.Of(K)).append(" Pd |");
    }
}

void TZVM_DisplayTable::AppendFrequencyColumn(std::string& out, const TLine& line) const
{
    if (line.Dashed) {
        out.append(" |      ---");
        out.push_back(header_.DecimalSeparator);
        out.append("---       ");
        return;
    }
    out.append(" |");
    AppendFixedCut(out, line.Frequ, line.Decimals, 17, 17, header_.DecimalSeparator);
    out.append(" Hz");
}

void TZVM_DisplayTable::AppendLinComb(std::string& out) const
{
    if (FrequencyLayout(linCombMode_))
        out.append("  LC:");
    else if (linCombMode_ == 6)
        out.append(40, ' ').append("LC:");
    else
        out.append(23, ' ').append("LC:");
    AppendFrequText(out, linComb_.Frequ, linCombSeparator_);
    out.append(" Hz");
    if (FrequencyLayout(linCombMode_)) {
        out.append(" |        ");
        AppendSignedExponent(out, linComb_.Offset, linCombSeparator_);
        out.append("    |");
    }
}

void TZVM_DisplayTable::AppendFrequText(std::string& out, double f, char sep)
{
    // A value too wide for 11 decimals (a linear combination with large
    // multipliers) keeps its column with fewer decimals; one too wide even
    // without decimals is written as the out-of-range frequency.
    const size_t start = out.size();
    for (int decimals = FrequDecimals; decimals >= 0; --decimals) {
        AppendFixed(out, f, decimals, static_cast<int>(FrequTextWidth), sep);
        if (out.size() - start <= FrequTextWidth && out[start] == ' ')
            return;
        out.resize(start);
    }
    AppendFixed(out, OutOfRangeFrequ, FrequDecimals, static_cast<int>(FrequTextWidth), sep);
}
