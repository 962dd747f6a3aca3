// Output files are put in place whole or not at all.

#include "analysis/atomicfile.h"
#include "soundfiles.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::size_t entries(const std::filesystem::path& dir)
{
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(AtomicFile, ReplacesTheFileWhole)
{
    TempFolder dir;
    const auto path = dir.file("graph.png");
    std::ofstream(path) << "old";
    const std::string bytes(100000, 'x');
    EXPECT_EQ(analysis::writeFileAtomically(path.string(), bytes), std::nullopt);
    EXPECT_EQ(contents(path), bytes);
    EXPECT_EQ(entries(path.parent_path()), 1u); // no temporary file left
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "as readable as other files of the user";
}

// A disk that fills up while writing, as a file-size limit makes it: the old file stays,
// nothing else is left, and the reason is the system's.
TEST(AtomicFile, AFailedWriteLeavesTheOldFile)
{
    TempFolder dir;
    const auto path = dir.file("graph.png");
    std::ofstream(path) << "old";
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = analysis::writeFileAtomically(path.string(), std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, std::strerror(EFBIG));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(path.parent_path()), 1u);
}

TEST(AtomicFile, RefusesWhatIsNotARegularFile)
{
    TempFolder dir;
    const auto link = dir.file("full.png");
    std::filesystem::create_symlink("/dev/full", link);
    EXPECT_EQ(analysis::writeFileAtomically(link.string(), "png"), "it is not a regular file");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(analysis::writeFileAtomically(dir.file("no/such/folder.png").string(), "png"));
}

} // namespace
