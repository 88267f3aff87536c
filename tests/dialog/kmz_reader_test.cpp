// Reading a location from a KMZ archive: its "doc.kml" read whole or not at all, through
// private temporary files that never outlive the reading, and nothing beside the archive.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "dialog/kml_reader.h"
#include "dialog/private_temp_file.h"
#include "draxel_testing/task_dialogs.h"
#include "kml_test_files.h"
#include "platform/last_error.h"
#include "platform/utf8.h"

using kmltest::KmlFiles;
using kmltest::patchZip;
using kmltest::ZipEntry;

namespace {

// Builds KMZ archives in the test's private folder, some whole, some altered byte by byte, and has
// KvGeoKmlReader load them. The fixture points TMPDIR at an empty folder, so tests can count what
// the reader leaves there and beside the archive. Damaged inputs start as a good archive whose
// header fields are patched, and size claims are judged by the growth of the process's peak
// memory. The last test takes the temporary file class by itself, then breaks the temporary folder
// under the reader.
const std::string kDoc =
    "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
    "<Placemark><name>Opera House</name><Point><coordinates>151.2153,-33.8568,12</coordinates></Point></Placemark>"
    "</Document></kml>\n";

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so only the difference between two calls says anything about the work between them.
long peakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

using KmzReader = KmlFiles;

TEST_F(KmzReader, TheRootDocKmlIsReadInAnyLetterCase) {
    const std::string image(3000, 'x');
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        bool reads;
    };
    // Only an entry at the root of the archive counts: "files/doc.kml" ends in the right name but
    // is refused. An entry of zero bytes fails just like a missing one.
    const Case cases[] = {
        {"deflated", {{"doc.kml", kDoc}}, true},
        {"stored", {{"doc.kml", kDoc, true}}, true},
        {"in capitals", {{"DOC.KML", kDoc}}, true},
        {"beside images", {{"files/photo.jpg", image}, {"Doc.Kml", kDoc}, {"files/icon.png", image}}, true},
        {"only in a folder", {{"files/doc.kml", kDoc}}, false},
        {"under another name", {{"opera.kml", kDoc}}, false},
        {"empty", {{"doc.kml", ""}}, false},
        {"no entries", {}, false},
    };
    for (const Case& c : cases) {
        const std::string path = zip("place.kmz", c.entries);
        // The archive's bytes are kept so that the check after loading notices a reader that
        // changes the user's file.
        const std::string before = read(path);
        KvGeoKmlReader reader(true);
        EXPECT_EQ(reader.load(platform::fromUtf8(path), 1), c.reads ? 1 : 0)
            << c.what << ": " << platform::toUtf8(platform::lastErrorText());
        if (c.reads) {
            // KML writes longitude before latitude, so 151.2153 is the longitude; a reader that
            // swapped the two would fail here.
            EXPECT_DOUBLE_EQ(reader.record().signedLongitude(), 151.2153) << c.what;
            EXPECT_DOUBLE_EQ(reader.record().signedLatitude(), -33.8568) << c.what;
            EXPECT_TRUE(reader.record().fromFile) << c.what;
        }
        EXPECT_EQ(tempFiles(), 0u) << c.what;
        EXPECT_EQ(userFiles(), 1u) << c.what << ": something was written beside the archive";
        EXPECT_EQ(read(path), before) << c.what;
        // Removed so that the next case again starts with an empty folder and the count of one
        // user file holds.
        std::filesystem::remove(path);
    }
}

TEST_F(KmzReader, DamagedTruncatedOrLyingArchivesFail) {
    const std::string good = read(zip("good.kmz", {{"doc.kml", kDoc}}));
    const uint32_t size = kmltest::readZip32(good, kmltest::kZipUncompressedSize);
    const uint32_t compressed = kmltest::readZip32(good, kmltest::kZipCompressedSize);
    const uint32_t crc = kmltest::readZip32(good, kmltest::kZipCrc);
    // Shows that the header offsets are right before the patches below rely on them.
    ASSERT_EQ(size, kDoc.size());
    // The first "doc.kml" in the bytes is the name in the local header. No extra field was
    // written, so the compressed data starts right after its 7 characters.
    const size_t dataStart = good.find("doc.kml") + 7;

    struct Case {
        const char* what;
        std::string bytes;
        size_t cut = 0;
    };
    // An end record without a comment takes 22 bytes, so the first cut removes just that and the
    // second takes 8 bytes more. A cut at 30 keeps the fixed part of the local header without the
    // name, and a cut at 0 leaves an empty file.
    std::vector<Case> cases;
    // Cut off the end record, into the central directory, the entry's data, its header.
    for (size_t cut : {good.size() - 22, good.size() - 30, good.size() / 2, dataStart + 10, size_t{30}, size_t{0}})
        cases.push_back({"truncated", good.substr(0, cut), cut});
    // Starts from the good bytes each time, so a case has one fault only. patchZip writes the
    // value to the local and the central header alike, so the two agree and comparing them cannot
    // reveal the lie.
    auto patched = [&](kmltest::ZipField field, uint32_t value, int width = 4) {
        std::string b = good;
        patchZip(b, field, value, width);
        return b;
    };
    cases.push_back({"checksum", patched(kmltest::kZipCrc, crc ^ 1)});
    cases.push_back({"claims more than it holds", patched(kmltest::kZipUncompressedSize, size + 100)});
    cases.push_back({"claims less than it holds", patched(kmltest::kZipUncompressedSize, size - 10)});
    cases.push_back({"compressed data past the end", patched(kmltest::kZipCompressedSize, compressed + 5000)});
    // Bit 0 of the flags marks an encrypted entry. The field is two bytes wide; the default width
    // of 4 would also overwrite the compression method behind it.
    cases.push_back({"encrypted", patched(kmltest::kZipFlags, 1, 2)});
    std::string flipped = good;
    // Changes one byte in the middle of the deflated data and leaves the headers as they were, so
    // the fault shows only while the data is unpacked or its checksum compared.
    flipped[dataStart + compressed / 2] = static_cast<char>(flipped[dataStart + compressed / 2] ^ 0x55);
    cases.push_back({"damaged data", flipped});
    cases.push_back({"not an archive", kDoc});

    for (const Case& c : cases) {
        const std::string path = write("bad.kmz", c.bytes);
        EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(path), 1), 0) << c.what << " " << c.cut;
        EXPECT_NE(platform::lastError(), platform::kErrorSuccess) << c.what;
        EXPECT_EQ(tempFiles(), 0u) << c.what;
        EXPECT_EQ(userFiles(), 2u) << c.what;  // good.kmz and bad.kmz
    }
}

TEST_F(KmzReader, SizeClaimsAreBelievedOnlyUpToTheCapAndNeverAllocated) {
    // A header that claims 4 GiB, one that claims a little, and an honest one past the cap.
    std::string four = read(zip("four.kmz", {{"doc.kml", kDoc}}));
    // Just below 0xFFFFFFFF, which in a ZIP header means that the real size stands in a ZIP64
    // field; this value is taken as a plain 32-bit size.
    patchZip(four, kmltest::kZipUncompressedSize, 0xFFFFFFF0u);
    // Spaces deflate extremely well, so a small archive unpacks to more than 16 MiB while its
    // header, once patched, claims 1000 bytes.
    std::string bomb = read(zip("bomb.kmz", {{"doc.kml", kDoc + std::string(16u << 20, ' ')}}));
    patchZip(bomb, kmltest::kZipUncompressedSize, 1000);
    const std::string honest =
        read(zip("honest.kmz", {{"doc.kml", kDoc + std::string(KvGeoKmlReader::kMaxKmlBytes, ' ')}}));
    for (const auto& name : {"four.kmz", "bomb.kmz", "honest.kmz"}) std::filesystem::remove(files_ / name);

    // Taken after the archives are built, since their large strings have already raised the peak
    // and would otherwise be counted against the reader.
    const long before = peakKilobytes();
    for (const auto& [what, bytes] : {std::pair{"4 GiB", four}, {"small claim", bomb}, {"past the cap", honest}}) {
        const std::string path = write("big.kmz", bytes);
        std::vector<char> extracted;
        // Called directly as well as through load, to see that a failed extraction hands back no
        // partial data.
        EXPECT_FALSE(KvGeoKmlReader::extractDocKml(path, extracted)) << what;
        EXPECT_TRUE(extracted.empty()) << what;
        EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(path), 1), 0) << what;
        EXPECT_EQ(tempFiles(), 0u) << what;
    }
    // 48 * 1024 kilobytes are 48 MiB, far below the 4 GiB that the first archive claims.
    EXPECT_LT(peakKilobytes() - before, 48 * 1024) << "a claimed size was allocated";
}

TEST_F(KmzReader, ArchivesPastTheCapOrNotRegularFilesAreRefusedBeforeAnythingIsCopied) {
    // Sparse: they take no room, though they read as zeros to their end.
    auto sparse = [&](const std::string& name, off_t size) {
        const std::string path = (files_ / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // Extending a file this way writes no data, so even 6 GiB appear at once.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    };
    auto link = [&](const std::string& name, const std::string& target) {
        const std::string path = (files_ / name).string();
        EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        return path;
    };
    // Nobody opens the pipe for writing, so a reader that simply opened it would block and hang
    // the test.
    const std::string fifo = (files_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(files_ / "folder.kmz");
    struct Case {
        const char* what;
        std::string path;
        uint32_t code;
        const wchar_t* reason;
    };
    // The sparse files are made here, before the file size limit is lowered, because ftruncate is
    // bound by that limit too. Files under /proc call themselves regular but report a size of 0,
    // which is why that link has a reason of its own.
    const Case cases[] = {
        {"6 GiB", sparse("big.kmz", off_t{6} << 30), platform::kErrorFileTooLarge, L"larger than 256 MiB"},
        {"one byte past the cap", sparse("over.kmz", off_t{KvGeoKmlReader::kMaxKmzBytes} + 1),
         platform::kErrorFileTooLarge, L"larger than 256 MiB"},
        {"a link to a file of the system", link("maps.kmz", "/proc/self/maps"), platform::kErrorInvalidArgument,
         L"not an ordinary file"},
        {"a link to a device", link("zero.kmz", "/dev/zero"), platform::kErrorInvalidArgument, L"not a local file"},
        {"a link to a pipe", link("pipe.kmz", fifo), platform::kErrorInvalidArgument, L"not a local file"},
        {"a folder", (files_ / "folder.kmz").string(), platform::kErrorInvalidArgument, L"not a local file"},
    };
    // Should a copy start after all, it stops at 16 MiB instead of filling the disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit drops; the hard limit stays, so the process may raise the soft one again
    // afterwards.
    const rlimit bounded{16u << 20, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bounded), 0);
    // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail with an
    // error that the test can report.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(c.path), 1), 0) << c.what;
        EXPECT_EQ(platform::lastError(), c.code) << c.what;
        const std::wstring reason = platform::lastErrorText();
        // rfind with position 0 tests for a prefix: the message must begin with the path the user
        // gave, not with a link's target.
        EXPECT_EQ(reason.rfind(platform::fromUtf8(c.path) + L": ", 0), 0u) << c.what << ": " << platform::toUtf8(reason);
        EXPECT_NE(reason.find(c.reason), std::wstring::npos) << c.what << ": " << platform::toUtf8(reason);
        // The 9s are marks: a failed call must answer 2 and leave the caller's point alone.
        KvGePoint3d point(9, 9, 9);
        EXPECT_EQ(getGeoLocationFromFile(platform::fromUtf8(c.path), point), 2) << c.what;
        EXPECT_EQ(point.x, 9) << c.what;
        EXPECT_EQ(tempFiles(), 0u) << c.what;
    }
    // Since the limit was lowered, the loop has used EXPECT only, so a failing case cannot leave
    // the test before the signal and the limit are restored.
    std::signal(SIGXFSZ, savedSignal);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

    // A link to an archive is followed.
    const std::string good = link("link.kmz", zip("opera.kmz", {{"doc.kml", kDoc}}));
    KvGeoKmlReader reader(true);
    ASSERT_EQ(reader.load(platform::fromUtf8(good), 1), 1) << platform::toUtf8(platform::lastErrorText());
    EXPECT_DOUBLE_EQ(reader.record().signedLongitude(), 151.2153);
}

TEST_F(KmzReader, PrivateTemporaryFilesAreTheUsersOwnAndGoWithTheirObject) {
    std::string first, second;
    {
        KvGeoPrivateTempFile a, b;
        ASSERT_TRUE(a.create("mappix-test-"));
        ASSERT_TRUE(b.create("mappix-test-"));
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(std::filesystem::path(first).parent_path(), temp_);
        struct stat st {};
        ASSERT_EQ(stat(first.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(a.write("abc", 3));
        // Closing ends the writing but keeps the file, which is read back by its path and still
        // counted.
        EXPECT_TRUE(a.close());
        EXPECT_EQ(read(first), "abc");
        EXPECT_EQ(tempFiles(), 2u);
        ASSERT_TRUE(b.create("mappix-again-"));  // the first file of b is gone
        EXPECT_FALSE(std::filesystem::exists(second));
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(tempFiles(), 0u);

    // A temporary folder that cannot take the files fails the reading cleanly.
    const std::string kmz = zip("opera.kmz", {{"doc.kml", kDoc}});
    ::setenv("TMPDIR", (files_ / "gone").c_str(), 1);
    KvGeoPrivateTempFile none;
    EXPECT_FALSE(none.create("mappix-test-"));
    // The archive is the good one that loads below once TMPDIR is back, so the missing folder
    // alone explains this failure.
    EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(kmz), 1), 0);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(kmz), 1), 1);
}
