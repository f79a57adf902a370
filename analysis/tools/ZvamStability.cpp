// zvam_stability: frequency stability of a phase or frequency record, from
// plain files or the program's own logs. See --help and docs/StabilityAnalysis.md.

#include "analysis/StabilityInputError.h"
#include "analysis/StabilityTool.h"
#include "analysis/StabilityToolOptions.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

void Write(std::FILE* f, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), f);
}

// A line on standard error once a file has taken more than a second to read,
// updated a few times a second (in place on a terminal).
class TProgressLine {
public:
    TProgressLine() : start_(Clock::now()), tty_(::isatty(STDERR_FILENO) == 1) {}
    ~TProgressLine()
    {
        if (shown_ && tty_)
            Write(stderr, "\n");
    }
    void operator()(size_t done, size_t total, const std::string& name)
    {
        const auto now = Clock::now();
        // Once shown, the line also shows the end of each file.
        const bool finished = shown_ && done == total;
        if (!finished && (now - start_ < std::chrono::seconds(1) || now - last_ < (tty_ ? Tick : SlowTick)))
            return;
        last_ = now;
        shown_ = true;
        const size_t percent = total == 0 ? 100 : done * 100 / total;
        std::string line = tty_ ? "\rreading " : "reading ";
        line += name + ": " + std::to_string(percent) + " % of " + std::to_string(total >> 20) + " MiB";
        line += tty_ ? "   " : "\n";
        Write(stderr, line);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto Tick = std::chrono::milliseconds(250);
    static constexpr auto SlowTick = std::chrono::seconds(5);
    Clock::time_point start_;
    Clock::time_point last_{};
    bool tty_;
    bool shown_ = false;
};

int Fail(const std::string& message)
{
    Write(stderr, "zvam_stability: " + message + "\n");
    return 2;
}

// The log-log sigma-tau plot with error bars, one trace per deviation (with
// --psd the phase-noise plot), drawn without a window by the plot module
// next to the tool's library folder.
// Returns why it was not written, or an empty text.
std::string WritePlot(const TStabilityToolOptions& options, const TStabilityToolRun& run)
{
    using TWritePlot =
        void (*)(const std::vector<TStabilityResult>*, const std::string*, const std::string*, std::string*);
    using TWriteSpectrumPlot =
        void (*)(const TPhaseSpectrum*, const std::string*, const std::string*, std::string*);
    const std::string module = "libzvam_stability_plot.so";
    void* handle = nullptr;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        dir.erase(dir.rfind('/') + 1);
        handle = ::dlopen((dir + "../lib/" + module).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
        handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::string("no plots: ") + ::dlerror();
    std::string title = options.Files.front();
    if (options.Files.size() > 1)
        title += " and " + std::to_string(options.Files.size() - 1) + " more";
    if (options.Channel > 0)
        title += ", channel " + std::to_string(options.Channel);
    std::string why;
    const char* symbol = run.Spectrum ? "ZvamSpectrumWritePlot" : "ZvamStabilityWritePlot";
    void* write = ::dlsym(handle, symbol);
    if (!write)
        return std::string("no plots: ") + ::dlerror();
    if (run.Spectrum)
        reinterpret_cast<TWriteSpectrumPlot>(write)(&*run.Spectrum, &options.PlotFile, &title, &why);
    else
        reinterpret_cast<TWritePlot>(write)(&run.Results, &options.PlotFile, &title, &why);
    // The module stays loaded: Qt's objects live until the program ends.
    return why;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        const TStabilityToolOptions options = ParseStabilityToolOptions(args);
        if (options.Help) {
            Write(stdout, StabilityToolUsage());
            return 0;
        }
        TStabilityToolRun run;
        {
            TProgressLine progress;
            run = RunStabilityTool(options, std::ref(progress));
        }
        for (const std::string& note : run.Notes)
            Write(stderr, "zvam_stability: " + note + "\n");
        Write(stdout, run.Output);
        if (std::fflush(stdout) != 0)
            return Fail("cannot write the output");
        if (!options.PlotFile.empty()) {
            const std::string why = WritePlot(options, run);
            if (!why.empty())
                return Fail(options.PlotFile + ": " + why);
        }
        return run.ExitStatus;
    } catch (const EStabilityInput& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory: the series is too long for this computer");
    } catch (const std::exception& e) {
        Write(stderr, std::string("zvam_stability: internal error: ") + e.what() + "\n");
        return 1;
    }
}
