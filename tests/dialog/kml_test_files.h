#pragma once
// The ground of the KML and KMZ tests: a started host with the module's strings, a private
// folder for the files a user would have, and a private temporary folder, which every test
// must leave empty.

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "draxel_testing/host_testing.h"
#include "platform/dynlib.h"
#include "util/module/module_strings.h"

namespace kmltest {

namespace fs = std::filesystem;

inline size_t entries(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

struct ZipEntry {
    std::string name;
    std::string data;
    bool stored = false;  // else deflated
};

class KmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static void* resources = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/KvGeoLocationRes.dll");
        ASSERT_NE(resources, nullptr) << platform::lastLibraryError();
        mappix::setModuleResourceHandle(resources);
        files_ = makeFolder("kml_files_");
        temp_ = makeFolder("kml_temp_");
        if (const char* t = std::getenv("TMPDIR")) savedTmp_ = t;
        ::setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_EQ(entries(temp_), 0u) << "a temporary file was left behind";
        if (savedTmp_) {
            ::setenv("TMPDIR", savedTmp_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        fs::remove_all(files_);
        fs::remove_all(temp_);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = files_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string zip(const std::string& name, const std::vector<ZipEntry>& content) {
        const std::string path = (files_ / name).string();
        zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(zf, nullptr);
        for (const ZipEntry& e : content) {
            zip_fileinfo info{};
            EXPECT_EQ(zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                            e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
            EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
        }
        EXPECT_EQ(zipClose(zf, nullptr), ZIP_OK);
        return path;
    }
    // The only files beside the user's own are the ones the test made.
    size_t userFiles() const { return entries(files_); }
    size_t tempFiles() const { return entries(temp_); }

    fs::path files_;
    fs::path temp_;
    draxel_testing::HostSession host_;

private:
    static fs::path makeFolder(const char* prefix) {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        return pattern;
    }
    std::optional<std::string> savedTmp_;
};

// The fields of the first local header and of the first central-directory header of a ZIP
// archive, by their offsets in those headers.
struct ZipField {
    size_t local;    // offset in the local header; SIZE_MAX: none
    size_t central;  // offset in the central-directory header
};
constexpr ZipField kZipFlags{6, 8};
constexpr ZipField kZipCrc{14, 16};
constexpr ZipField kZipCompressedSize{18, 20};
constexpr ZipField kZipUncompressedSize{22, 24};

inline void patchZip(std::string& bytes, ZipField field, uint32_t value, int width = 4) {
    auto put = [&](size_t at) {
        for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const size_t local = bytes.find(std::string("PK\x03\x04", 4));
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    put(local + field.local);
    put(central + field.central);
}

inline uint32_t readZip32(const std::string& bytes, ZipField field) {
    const size_t at = bytes.find(std::string("PK\x01\x02", 4)) + field.central;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace kmltest
