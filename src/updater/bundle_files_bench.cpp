// check_update_bundle_files over a bundle of 20,000 entries (folders, files and framework links)
// against a bare nftw walk of the same tree that only lstats each entry: the check may take at
// most twice as long.

#include "bench_ratio.h"
#include "bundle_files.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <stdlib.h>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 20'000;

// 200 folders of 98 files, a framework with its links, removed at exit.
const fs::path& bundle()
{
    static const struct Tree
    {
        fs::path base;
        fs::path bundle;
        Tree()
        {
            std::string pattern = (fs::temp_directory_path() / "varno-bench-XXXXXX").string();
            base = ::mkdtemp(pattern.data());
            bundle = base / "Tarnwick.app";
            int entries = 1;
            const auto framework = bundle / "Contents/Frameworks/F.framework";
            fs::create_directories(framework / "Versions/A");
            entries += 5;
            fs::create_symlink("A", framework / "Versions/Current");
            fs::create_symlink("Versions/Current/F", framework / "F");
            std::ofstream(framework / "Versions/A/F") << "code";
            entries += 3;
            for (int folder = 0; entries < kEntries; ++folder) {
                const auto dir = bundle / "Contents/Resources" / ("d" + std::to_string(folder));
                fs::create_directories(dir);
                ++entries;
                for (int file = 0; file < 98 && entries < kEntries; ++file, ++entries) {
                    std::ofstream(dir / ("f" + std::to_string(file))) << "x";
                }
            }
        }
        ~Tree()
        {
            std::error_code ignored;
            fs::remove_all(base, ignored);
        }
    } tree;
    return tree.bundle;
}

void BM_CheckUpdateBundleFiles(benchmark::State& state)
{
    const auto& path = bundle();
    for (auto _ : state) {
        const auto result = libtarnwick::updater::check_update_bundle_files(path, std::nullopt);
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            break;
        }
    }
}
BENCHMARK(BM_CheckUpdateBundleFiles)->Unit(benchmark::kMillisecond);

int count_entry(const char*, const struct stat*, int, struct FTW*)
{
    return 0;
}

void BM_NftwLstatWalk(benchmark::State& state)
{
    const auto& path = bundle();
    for (auto _ : state) {
        // FTW_PHYS: lstat only, links not followed.
        if (::nftw(path.c_str(), count_entry, 64, FTW_PHYS) != 0) {
            state.SkipWithError("nftw failed");
            break;
        }
    }
}
BENCHMARK(BM_NftwLstatWalk)->Unit(benchmark::kMillisecond);

} // namespace

// Ratio = nftw's time over ours; twice nftw's time is a ratio of 0.5.
VARNO_BENCH_RATIO(bundle_files_vs_nftw, "check_update_bundle_files vs nftw lstat walk", "BM_CheckUpdateBundleFiles",
                  "BM_NftwLstatWalk", 0.5);
