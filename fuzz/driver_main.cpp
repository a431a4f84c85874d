// A stand-in for libFuzzer where the compiler has none: runs every file (and every file of every
// folder) given on the command line through the target once, then, with -max_total_time=SECONDS,
// keeps feeding it randomly damaged copies of those files until the time is up. Prints what it ran.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    long seconds = 0;
    std::vector<std::vector<std::uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-max_total_time=", 0) == 0) {
            seconds = std::strtol(arg.c_str() + 16, nullptr, 10);
            continue;
        }
        if (!arg.empty() && arg[0] == '-') continue;   // other libFuzzer options
        std::vector<fs::path> files;
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            for (const auto& e : fs::directory_iterator(arg, ec))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(arg);
        }
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::uint64_t runs = 0;
    for (const auto& s : seeds) {
        LLVMFuzzerTestOneInput(s.data(), s.size());
        ++runs;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::mt19937_64 rng(20261219);
    while (!seeds.empty() && std::chrono::steady_clock::now() < end) {
        std::vector<std::uint8_t> input = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        for (int k = 0; k < edits && !input.empty(); ++k) {
            switch (rng() % 4) {
            case 0: input[rng() % input.size()] ^= std::uint8_t(1u << (rng() % 8)); break;
            case 1: input[rng() % input.size()] = std::uint8_t(rng()); break;
            case 2: input.resize(rng() % input.size()); break;
            default: {
                const std::size_t at = rng() % input.size();
                for (int b = 0; b < 4 && at + b < input.size(); ++b) input[at + b] = 0xFF;
            }
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("Done %llu runs in %ld second(s)\n", static_cast<unsigned long long>(runs), seconds);
    return 0;
}
