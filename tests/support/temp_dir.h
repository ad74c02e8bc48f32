// A fresh folder under the system's temp folder, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace lvtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "lv-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The copies of the file named file that a damaged-file recovery moved aside in dir
// (file.corrupt-...), their -wal and -shm companions left out.
inline std::vector<std::filesystem::path> movedAside(const std::filesystem::path& dir,
                                                     const std::string& file) {
    std::vector<std::filesystem::path> aside;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(file + ".corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            aside.push_back(item.path());
    }
    return aside;
}

} // namespace lvtest
