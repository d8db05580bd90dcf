// Runs a libFuzzer entry point over every file of the corpus folders given on the command line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so a fuzz target that defines no initializer still links; the symbol's address is then
// null, which main tests before calling it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    std::size_t inputs = 0;
    // Starts at 1 to skip the program name, and reads argc and argv after the initializer, which
    // may have changed them.
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path corpus = argv[i];
        if (!std::filesystem::is_directory(corpus)) {
            std::fprintf(stderr, "corpus folder %s is missing\n", corpus.c_str());
            return 1;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        // Directory iteration has no specified order; sorting makes each replay of a folder feed
        // its files in the same sequence.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // An empty file is replayed too, with size 0 and a data pointer that may be null.
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++inputs;
        }
    }
    std::printf("replayed %zu inputs\n", inputs);
    return 0;
}
