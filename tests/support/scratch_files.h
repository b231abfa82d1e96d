#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace bigsub::test_support {

// A new folder under the system's temporary one, named so that tests run
// side by side never share it; the caller removes it.
inline std::filesystem::path make_scratch_dir(std::string_view prefix) {
    std::random_device random;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(prefix) + std::to_string(random());
    if (test != nullptr) name += std::string("-") + test->name();
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A test with a scratch folder of its own, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    explicit ScratchFolder(std::string_view prefix) : prefix_(prefix) {}
    void SetUp() override { dir_ = make_scratch_dir(prefix_); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A file of these bytes in the folder; its path.
    std::string file(const std::string& name, std::string_view bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    std::filesystem::path dir_;

private:
    std::string prefix_;
};

// The names in a folder, to see that nothing was left behind.
inline std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace bigsub::test_support
