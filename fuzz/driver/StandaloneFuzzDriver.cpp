// Runs a fuzz target without libFuzzer: every file named on the command line
// (or found in a named folder), then a bounded number of pseudo-random inputs
// built by mutating those files. Used by the GCC sanitizer build; the clang
// build links libFuzzer instead.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> LoadInputs(int argc, char** argv)
{
    std::vector<std::string> inputs;
    auto addFile = [&](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0 || arg.rfind("-max_total_time=", 0) == 0)
            continue;
        std::filesystem::path p(arg);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    addFile(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            addFile(p);
        }
    }
    return inputs;
}

long RunsFromArgs(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0)
            return std::strtol(arg.c_str() + 6, nullptr, 10);
    }
    return 20000;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> inputs = LoadInputs(argc, argv);
    for (const auto& in : inputs)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    if (inputs.empty())
        inputs.emplace_back("");

    std::mt19937_64 rng(12345);
    const long runs = RunsFromArgs(argc, argv);
    std::string buf;
    for (long r = 0; r < runs; ++r) {
        buf = inputs[rng() % inputs.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0: // flip a byte
                if (!buf.empty())
                    buf[rng() % buf.size()] = static_cast<char>(rng());
                break;
            case 1: // insert a byte
                buf.insert(buf.begin() + static_cast<long>(buf.empty() ? 0 : rng() % (buf.size() + 1)),
                           static_cast<char>(rng()));
                break;
            case 2: // cut a piece
                if (!buf.empty()) {
                    size_t at = rng() % buf.size();
                    buf.erase(at, rng() % (buf.size() - at + 1));
                }
                break;
            default: // duplicate a piece
                if (!buf.empty() && buf.size() < 20000) {
                    size_t at = rng() % buf.size();
                    buf.insert(at, buf.substr(at, rng() % 64));
                }
                break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
    }
    std::cout << "fuzz driver: " << inputs.size() << " seed inputs, " << runs
              << " mutated runs, no failure\n";
    return 0;
}
