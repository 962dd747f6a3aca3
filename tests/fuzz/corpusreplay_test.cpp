#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

// The fuzz target this program is built with; it aborts on a failed check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Every input kept for the target (seeds and the inputs of crashes found), through its
// checks, in the ordinary builds.
TEST(HM_FUZZ_SUITE, EveryKeptInputPassesTheTargetsChecks)
{
    const char* root = std::getenv("HM_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "HM_SOURCE_DIR names the source tree";
    const std::filesystem::path folder =
        std::filesystem::path(root) / "tests" / "fuzz" / "corpus" / HM_FUZZ_CORPUS;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // A failed check aborts: the last name printed is the input that failed.
        std::fprintf(stderr, "replaying %s\n", entry.path().filename().c_str());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}
