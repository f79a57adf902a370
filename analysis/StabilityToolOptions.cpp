/*
 * Turns the command-line words into a TStabilityToolOptions in one pass, checking each value as it
 * is read, then checks the combinations once all words are in. Every failure goes through Bad,
 * which throws EStabilityInput, so a returned options object has passed every check. A repeated
 * option replaces the earlier value; the lists of --dev, --taus and --hat are cleared first. The
 * checks after the loop cover --hat, --psd, --json with --csv, the frequency-only drift models and
 * the order of --from and --to. StabilityToolUsage returns the help text in Usage, whose stated
 * ranges (channel 1 to 24, 0 < cf < 1, even segment of at least 8) are the ones the parser
 * enforces.
 */
#include "analysis/StabilityToolOptions.h"

#include "analysis/InputText.h"
#include "analysis/LogRecordLine.h"
#include "analysis/StabilityInputError.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view Usage =
    R"(usage: zvam_stability [options] FILE...

Frequency stability of a phase or frequency record: plain files (one value a
line, or time tag and value) or the program's own phase, frequency and phase-
difference logs (several consecutive files join in the order given; "-" reads
standard input).

  --dev LIST       deviations, comma-separated, in this order:
                   adev,oadev,mdev,tdev,hdev,ohdev,totdev,mtie,mtotdev,
                   ttotdev,htotdev,theo1,theobr,theoh,tierms (default oadev);
                   theo1, theobr and theoh take even factors m at
                   tau = 0.75 m tau0; theoh gives Allan rows up to a tenth
                   of the record and TheoBR rows beyond
  --alpha N        noise type of every row (2 white PM, 1 flicker PM, 0 white
                   FM, -1 flicker FM, -2 random-walk FM) for the limits and
                   bias corrections, instead of the one identified per row
  --taus SEL       octave (default), decade, all, many (Stable32's many-tau
                   spacing), or averaging factors M1,M2,...
  --from N         first point to analyse (1-based; default the first); for
                   the program's logs also a time stamp hhmmss (the first
                   such time at or after the start) or "YYMMDD hhmmss"
  --to N           last point to analyse (default the last), as --from
  --outliers K     frequency values further than K median absolute deviations
                   from the median become gaps (their positions are reported)
  --remove WHAT    freq: the mean frequency offset (phase: a straight line);
                   drift: a linear frequency drift too (phase: a parabola);
                   for frequency records also drift:linear (the same),
                   drift:log (a ln(b t + 1) + c) and drift:diffusion
                   (a + b sqrt(t + c))
  --stats          points, gaps, mean and median frequency, standard
                   deviation and frequency drift before the tables
  --cf X           confidence factor of the limits, 0 < X < 1 (default 0.683)
  --json           one JSON array, one object per deviation
  --csv            comma-separated rows: deviation,af,tau,n,alpha,min,sigma,max
  --plot FILE      log-log sigma-tau plot with error bars (.png or .svg)
  --frequency      plain files hold fractional frequency, not phase in seconds
  --channel N      channel of a log, 1 to 24
  --nominal HZ     nominal frequency of a log (default: its first frequency, as
                   the program takes it; needed for phase-difference logs);
                   with --frequency, a plain file's values in Hz become
                   fractional frequency (f - HZ) / HZ
  --tau0 S         spacing of the points in seconds (default: from the log's
                   time stamps or the time tags; 1 s for a plain column)
  --hat LIST       each oscillator's own deviation (N-cornered hat) from the
                   channels of a log or the columns of a plain file (one
                   column per source, no time tags), comma-separated, at
                   least two; the common reference (the counter's time base)
                   is a source too; with --dev oadev, mdev or tdev
  --psd            phase-noise spectrum instead of deviations: S_x, S_y and,
                   at a carrier, S_phi and L(f) on log-spaced frequencies
                   (Welch, Hann window, half-overlapping segments), the
                   power-law fit h-2..h2 and the ADEV it implies beside the
                   measured OADEV; --plot draws L(f), or S_y without a carrier
  --carrier HZ     carrier frequency of S_phi and L(f) (default: a log's
                   nominal frequency; none for a plain file)
  --segment N      points per spectrum segment, even, at least 8 (default:
                   the longest power of two giving seven averages)
  --help           this text

Exit status: 0 done; 2 bad input or options (the message says where), also
when an asked averaging factor had too few points and was left out.
)";

// Appends " (see --help)" to every message. Being [[noreturn]] lets callers use it as the last
// step of a branch that returns nothing.
[[noreturn]] void Bad(const std::string& what)
{
    throw EStabilityInput(what + " (see --help)");
}

// Takes a leading '+', which std::from_chars does not, and demands that the whole text parse:
// "+2.5" gives 2.5, while "2.5x" and "" fail. The isfinite test rejects "inf" and "nan", which
// from_chars would otherwise accept.
double Number(std::string_view option, std::string_view text)
{
    double v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last || !std::isfinite(v))
        Bad(std::string(option) + ": \"" + std::string(text) + "\" is not a number");
    return v;
}

// Unlike Number, this skips no '+', so --alpha strips it itself. A value beyond int64_t makes
// from_chars report out of range, and that fails here too.
int64_t Whole(std::string_view option, std::string_view text)
{
    int64_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        Bad(std::string(option) + ": \"" + std::string(text) + "\" is not a whole number");
    return v;
}

// Reads the two decimal digits at at and at + 1 with no bounds or digit check, so callers must
// first confirm length and AllDigits. For example, Two("123045", 2) gives 30.
int Two(std::string_view t, size_t at)
{
    return (t[at] - '0') * 10 + (t[at + 1] - '0');
}

// "hhmmss" or "YYMMDD hhmmss"; nullopt for anything else (a point index).
std::optional<TRangeStamp> RangeStamp(const std::string& option, std::string_view v)
{
    // The dated form is exactly 13 characters: six digits, a space, six digits. Anything else
    // returns nullopt, and the caller reads the text as a point index instead.
    const bool dated = v.size() == 13 && v[6] == ' ' && AllDigits(v.substr(0, 6)) && AllDigits(v.substr(7));
    const bool timeOnly = v.size() == 6 && AllDigits(v);
    if (!dated && !timeOnly)
        return std::nullopt;
    const std::string_view time = dated ? v.substr(7) : v;
    const int hour = Two(time, 0), minute = Two(time, 2), second = Two(time, 4);
    // Only upper bounds are needed, since AllDigits rules out negatives.
    if (hour > 23 || minute > 59 || second > 59)
        Bad(option + ": \"" + std::string(v) + "\" is no time hhmmss");
    TRangeStamp r;
    r.Text = std::string(v);
    // Example: "123045" gives (12*60 + 30)*60 + 45 = 45045 s, that is 45045000 ms.
    r.TimeOfDayMs = ((hour * 60 + minute) * 60 + second) * int64_t{1000};
    if (timeOnly)
        r.AsIndex = Whole(option, v);
    else {
        const int month = Two(v, 2), day = Two(v, 4);
        // The day is checked only against 31, whatever the month.
        if (month < 1 || month > 12 || day < 1 || day > 31)
            Bad(option + ": \"" + std::string(v) + "\" is no date YYMMDD");
        // The two-digit year is taken as 2000 + YY.
        r.StampMs = LogStampMs(2000 + Two(v, 0), month, day, hour, minute, second);
    }
    return r;
}

// Splits at every comma and keeps empty parts: "a,,b" gives "a", "", "b"; "" and a trailing comma
// each give an empty part. The callers' parsers must therefore reject empty text themselves.
std::vector<std::string_view> SplitList(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        parts.push_back(
            text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (comma == std::string_view::npos)
            return parts;
        pos = comma + 1;
    }
}

} // namespace

std::string_view StabilityToolUsage()
{
    return Usage;
}

TStabilityToolOptions ParseStabilityToolOptions(const std::vector<std::string_view>& args)
{
    TStabilityToolOptions o;
    bool json = false, csv = false, devGiven = false;
    std::string frequencyModel; // a --remove drift:... model, which needs frequency data
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" (standard input) and any word without a leading "--" is a file; "-x" is
        // rejected as an unknown option.
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (arg.size() > 1 && arg[0] == '-')
                Bad("unknown option " + std::string(arg));
            o.Files.emplace_back(arg);
            continue;
        }
        // After "--", every remaining word is a file, even one that starts with '-'.
        if (arg == "--") {
            for (++i; i < args.size(); ++i)
                o.Files.emplace_back(args[i]);
            break;
        }
        // --name=value or --name value
        std::string_view name = arg, value;
        bool hasValue = false;
        // "--name=value" splits at the first '=' only. "--cf=" gives an empty value, which Number
        // rejects.
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Rejects a value given to an option without one, such as "--json=1".
        auto flag = [&] {
            if (hasValue)
                Bad(std::string(name) + " takes no value");
        };
        // Uses the inline value, or else takes the next word and advances i so the loop skips it.
        // That next word is taken even when it starts with "--": "--plot --json" makes "--json"
        // the plot file, and the extension check then fails.
        auto take = [&]() -> std::string_view {
            if (!hasValue) {
                if (i + 1 >= args.size())
                    Bad(std::string(name) + " needs a value");
                value = args[++i];
            }
            return value;
        };
        if (name == "--help") {
            flag();
            o.Help = true;
        } else if (name == "--json") {
            flag();
            json = true;
        } else if (name == "--csv") {
            flag();
            csv = true;
        } else if (name == "--frequency") {
            flag();
            o.Frequency = true;
        } else if (name == "--psd") {
            flag();
            o.Psd = true;
        } else if (name == "--carrier") {
            o.Carrier = Number("--carrier", take());
            // The negated test also catches NaN. The upper bound of 1e15 Hz matches --nominal.
            if (!(o.Carrier > 0 && o.Carrier < 1e15))
                Bad("--carrier: the carrier frequency must be positive (Hz)");
        } else if (name == "--segment") {
            o.Segment = Whole("--segment", take());
            // The 2^30 cap bounds the segment length on top of the documented even-and-at-least-8
            // rule.
            if (o.Segment < 8 || o.Segment % 2 != 0 || o.Segment > (int64_t{1} << 30))
                Bad("--segment: an even number of points, at least 8");
        } else if (name == "--dev") {
            devGiven = true;
            // A repeated --dev replaces the earlier list. Duplicates keep their first position:
            // "oadev,mdev,oadev" gives oadev, mdev.
            o.Deviations.clear();
            for (std::string_view part : SplitList(take())) {
                const auto d = ParseDeviation(part);
                if (!d)
                    Bad("--dev: unknown deviation \"" + std::string(part) +
                        "\" (adev, oadev, mdev, tdev, hdev, ohdev, totdev, mtie, mtotdev, ttotdev, "
                        "htotdev, theo1, theobr, theoh, tierms)");
                if (std::find(o.Deviations.begin(), o.Deviations.end(), *d) == o.Deviations.end())
                    o.Deviations.push_back(*d);
            }
        } else if (name == "--taus") {
            const std::string_view v = take();
            // Reset so that factors from an earlier --taus do not linger after a spacing keyword.
            o.Taus = {};
            if (v == "octave")
                o.Taus.Spacing = TTauSpacing::Octave;
            else if (v == "decade")
                o.Taus.Spacing = TTauSpacing::Decade;
            else if (v == "all")
                o.Taus.Spacing = TTauSpacing::All;
            else if (v == "many")
                o.Taus.Spacing = TTauSpacing::Many;
            else {
                // Any other word is read as a factor list, so a misspelt keyword fails as a bad
                // whole number. Factors are sorted and deduplicated: "8,2,8,1" gives 1, 2, 8.
                o.Taus.Spacing = TTauSpacing::List;
                for (std::string_view part : SplitList(v)) {
                    const int64_t m = Whole("--taus", part);
                    if (m < 1)
                        Bad("--taus: averaging factor " + std::string(part) + " is not positive");
                    o.Taus.Factors.push_back(m);
                }
                std::sort(o.Taus.Factors.begin(), o.Taus.Factors.end());
                o.Taus.Factors.erase(std::unique(o.Taus.Factors.begin(), o.Taus.Factors.end()),
                                     o.Taus.Factors.end());
            }
        } else if (name == "--stats") {
            flag();
            o.Stats = true;
        } else if (name == "--from" || name == "--to") {
            const std::string opt(name);
            const std::string_view v = take();
            // The stamp form is tried first. "000100" therefore becomes a stamp (with AsIndex 100)
            // and never a Preparation index; only the other numbers reach the index branch.
            if (auto stamp = RangeStamp(opt, v))
                (name == "--from" ? o.FromStamp : o.ToStamp) = std::move(stamp);
            else {
                const int64_t n = Whole(opt, v);
                if (n < 1)
                    Bad(opt + ": points count from 1");
                (name == "--from" ? o.Preparation.From : o.Preparation.To) = n;
            }
        } else if (name == "--outliers") {
            o.Preparation.OutlierMads = Number("--outliers", take());
            if (!(o.Preparation.OutlierMads > 0))
                Bad("--outliers: the number of median absolute deviations must be positive");
        } else if (name == "--remove") {
            const std::string_view v = take();
            if (v == "freq")
                o.Preparation.Remove = TRemoval::Frequency;
            else if (v == "drift" || v == "drift:linear")
                o.Preparation.Remove = TRemoval::Drift;
            else if (v == "drift:log")
                o.Preparation.Remove = TRemoval::LogDrift;
            else if (v == "drift:diffusion")
                o.Preparation.Remove = TRemoval::Diffusion;
            else
                Bad("--remove: \"" + std::string(v) +
                    "\" is not freq, drift, drift:linear, drift:log or "
                    "drift:diffusion");
            // Only the drift:... forms are remembered, for the frequency-data check after the
            // loop. A later plain --remove clears it, so only the last --remove counts.
            frequencyModel = v.starts_with("drift:") ? std::string(v) : std::string();
        } else if (name == "--alpha") {
            const std::string_view v = take();
            // Strips one '+' because Whole takes none, so "+2" gives 2.
            const int64_t a = Whole("--alpha", v.starts_with('+') ? v.substr(1) : v);
            if (a < -2 || a > 2)
                Bad("--alpha: the noise type is -2 to 2");
            o.Alpha = static_cast<int>(a);
        } else if (name == "--cf") {
            o.Cf = Number("--cf", take());
            if (!(o.Cf > 0 && o.Cf < 1))
                Bad("--cf: the confidence factor must lie between 0 and 1");
        } else if (name == "--plot") {
            o.PlotFile = std::string(take());
            // Compares the extension case-insensitively and needs a name longer than the
            // extension, so ".png" alone is rejected.
            auto endsWith = [&](std::string_view ext) {
                if (o.PlotFile.size() <= ext.size())
                    return false;
                std::string tail = o.PlotFile.substr(o.PlotFile.size() - ext.size());
                for (char& c : tail)
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c - 'A' + 'a');
                return tail == ext;
            };
            if (!endsWith(".png") && !endsWith(".svg"))
                Bad("--plot: the file must end in .png or .svg");
        } else if (name == "--channel") {
            const int64_t c = Whole("--channel", take());
            if (c < 1 || c > 24)
                Bad("--channel: channels are 1 to 24");
            o.Channel = static_cast<int>(c);
        } else if (name == "--nominal") {
            o.Nominal = Number("--nominal", take());
            if (!(o.Nominal > 0 && o.Nominal < 1e15))
                Bad("--nominal: the nominal frequency must be positive (Hz)");
        } else if (name == "--hat") {
            o.Hat.clear();
            for (std::string_view part : SplitList(take())) {
                const int64_t c = Whole("--hat", part);
                // Sources are bounded to 1..1000. Unlike --dev, a repeated source is an error
                // rather than silently dropped.
                if (c < 1 || c > 1000)
                    Bad("--hat: source " + std::string(part) + " is not a channel or column number");
                if (std::find(o.Hat.begin(), o.Hat.end(), c) != o.Hat.end())
                    Bad("--hat: source " + std::string(part) + " is named twice");
                o.Hat.push_back(static_cast<int>(c));
            }
            // Fewer than two listed sources fail. The reference makes the three that the message
            // names.
            if (o.Hat.size() < 2)
                Bad("--hat: at least two sources (with the reference, three)");
        } else if (name == "--tau0") {
            o.Tau0 = Number("--tau0", take());
            if (!(o.Tau0 > 0))
                Bad("--tau0: tau0 must be positive (seconds)");
        } else {
            Bad("unknown option " + std::string(name));
        }
    }
    // These checks run after every word has been read, so the order of options on the command line
    // does not matter.
    if (!o.Hat.empty()) {
        // Checks the deviation list as it stands, whether set by --dev or left at its default.
        for (const TDeviation d : o.Deviations)
            if (d != TDeviation::Oadev && d != TDeviation::Mdev && d != TDeviation::Tdev)
                Bad("--hat: the N-cornered hat takes oadev, mdev and tdev, not " +
                    std::string(DeviationName(d)));
        if (o.Channel != 0)
            Bad("--hat names the channels; --channel does not go with it");
        const TPreparationOptions& p = o.Preparation;
        // Any preparation or noise-type option fails here; the sources are used without range,
        // outlier or drift handling.
        if (o.Stats || p.Remove != TRemoval::None || p.OutlierMads > 0 || p.From != 0 || p.To != 0 ||
            o.FromStamp || o.ToStamp || o.Alpha)
            Bad("--hat takes the records as they are: no --stats, --remove, --outliers, --from, --to or "
                "--alpha");
    }
    // When both --dev and --psd are given, the message names --dev.
    if (o.Psd && (devGiven || !o.Hat.empty()))
        Bad(std::string("--psd computes the spectrum; ") + (devGiven ? "--dev" : "--hat") +
            " does not go with it");
    // Zero means not given, so either option without --psd fails.
    if (!o.Psd && (o.Carrier != 0 || o.Segment != 0))
        Bad(std::string(o.Carrier != 0 ? "--carrier" : "--segment") + " applies to --psd");
    if (json && csv)
        Bad("--json and --csv exclude each other");
    if (!frequencyModel.empty() && !o.Frequency)
        Bad("--remove " + frequencyModel + " is a model of frequency records; for phase give --remove drift");
    // Compared only when both are point indices; time stamps are not ordered against each other
    // here.
    if (o.Preparation.From != 0 && o.Preparation.To != 0 && o.Preparation.To < o.Preparation.From)
        Bad("--to comes before --from");
    // Table is chosen when neither --json nor --csv is given.
    o.Output = json ? TStabilityOutput::Json : csv ? TStabilityOutput::Csv : TStabilityOutput::Table;
    // --help alone needs no file; every other run needs at least one.
    if (!o.Help && o.Files.empty())
        Bad("no input file");
    return o;
}
