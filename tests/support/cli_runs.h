// Running the batch command in-process on scratch files.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/style/style_tags.h"
#include "tests/support/braces_of.h"
#include "tests/support/scratch_files.h"

namespace bigsub::test_support {

inline const std::string kCliSrt =
    "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n\r\n"  // 你好
    "2\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n";

inline std::string converted(const std::string& text) {
    return braces_of(text, kStyleTagDefault, kPromoTagDefault).output;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome run_with(const std::vector<std::string>& args, std::istream& in) {
    std::ostringstream out, err;
    const int status = run_cli(args, in, out, err);
    return {status, out.str(), err.str()};
}

inline Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    return run_with(args, in);
}

class CliFiles : public ScratchFolder {
protected:
    CliFiles() : ScratchFolder("bigsub-cli-") {}
    void TearDown() override {
        // Give back write bits so that everything can be removed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
            if (!entry.is_symlink()) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add);
            }
        }
        ScratchFolder::TearDown();
    }
};

}  // namespace bigsub::test_support
