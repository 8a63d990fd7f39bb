// A file of the test's text in a folder of its own, removed with the object.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavik_test {

class CTempFile {
public:
    explicit CTempFile(const std::string& text, const std::string& name = "tavik.conf")
        : m_folder(MakeFolder()), m_path((m_folder / name).string()) {
        // name may hold folders of its own ("tavik/tavik.conf").
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~CTempFile() {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    static std::filesystem::path MakeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavik-settings-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        return pattern;
    }

    std::filesystem::path m_folder;
    std::string m_path;
};

}  // namespace tavik_test
