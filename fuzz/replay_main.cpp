// SPDX-License-Identifier: BSD-2-Clause
// Runs a fuzz target over saved inputs without the fuzzer: every file named,
// and every file in every folder named. A failed check aborts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
    }
    for (const auto &path : inputs) {
        const std::vector<uint8_t> bytes = kalo_test::read_file(path.string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
