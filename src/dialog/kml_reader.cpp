#include "dialog/kml_reader.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "dialog/private_temp_file.h"
#include "draxel/nav_dialog.h"
#include "draxel/units.h"
#include "draxel/xml_error.h"
#include "platform/last_error.h"
#include "platform/letter_case.h"
#include "platform/local_file.h"
#include "platform/utf8.h"
#include "util/text/geo_values.h"
#include "util/module/module_strings.h"
#include "util/host/task_dialogs.h"

using platform::XmlNode;

namespace {

constexpr unsigned kImportCaption = 2452;
constexpr unsigned kKmlFilterText = 2457;
constexpr unsigned kKmzFilterText = 2458;
// load receives the dialog's filter index as its kind, so this must match the position of *.kmz in
// the filter list of importWithDialog.
constexpr int kKindKmz = 1;
constexpr const char* kArchiveEntry = "doc.kml";

// An element of that name (its local name, letter case aside).
bool isElement(const XmlNode& node, const wchar_t* name) {
    return node.type() == platform::XmlNodeType::kElement && platform::sameTextNoCase(node.name(), name);
}

bool fail(uint32_t code, const std::wstring& text) {
    platform::setLastError(code, text);
    return false;
}

// A visibility of "0" or "false" (the two ways of writing a false boolean) hides a placemark.
bool hidesPlacemark(const XmlNode& node) {
    if (!isElement(node, L"visibility")) return false;
    const std::wstring text = node.text();
    return text == L"0" || platform::sameTextNoCase(text, L"false");
}

// A token that is a number whose value is not finite: "1e400", "-inf", "nan". The host's
// conversion refuses those as it refuses words, but they must not pass for a missing number.
bool isNonFiniteNumber(const std::wstring& token) {
    std::string narrow;
    for (wchar_t c : token) {
        if (c <= 0 || c >= 0x80) return false;
        narrow += static_cast<char>(c);
    }
    // The C locale's decimal point, whatever the process's locale is.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    if (!cLocale) return false;
    const char* begin = narrow.c_str();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, cLocale);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    return *end == 0 && !std::isfinite(value);
}

// minizip's archive and its open entry, closed on every way out.
struct Archive {
    unzFile file = nullptr;
    bool entryOpen = false;
    ~Archive() {
        // The entry is closed before the archive it belongs to.
        if (entryOpen) unzCloseCurrentFile(file);
        if (file) unzClose(file);
    }
};

}  // namespace

KvGeoKmlReader::KvGeoKmlReader(bool silence) : m_silence(silence) {}

int KvGeoKmlReader::importWithDialog(KvWindowHandle parent) {
    KvWindowHandle owner = parent ? parent : kdsw_drxlMainWnd();
    KvUiNavDataArray data;
    KvUiNavFilterArray filters = {{L"*.kml", loadResourceString(kKmlFilterText)},
                                  {L"*.kmz", loadResourceString(kKmzFilterText)}};
    CKvUiNavDialog dialog(data, filters, 0, owner, nullptr);
    dialog.setDialogCaption(loadResourceString(kImportCaption));
    dialog.setPreviewPresent(false);
    dialog.setPreviewVisible(false);
    dialog.setMultiSelectAllowed(false);
    dialog.setOkButtonMenuPresent(false);
    if (dialog.doModal() != KvUiNav::kOk) return 2;
    // Multiple selection is off, so the first entry is the whole choice. An empty choice and a
    // failed load both end in the notice below.
    if (!data.empty() && load(data.front(), dialog.selectedFilterIndex()) == 1) return 1;
    showTaskDialog(L"Mappix.InvalidKMLFile", nullptr, owner);
    return 0;
}

int KvGeoKmlReader::load(const KvString& path, int kind) {
    m_placemark = XmlNode();
    std::string file = platform::pathToBytes(path);
    // Lives until the reading is over; deleted with it.
    KvGeoPrivateTempFile extracted;
    if (kind == kKindKmz) {
        if (!extractKmz(file, extracted)) return 0;
        file = extracted.path();
    }
    try {
        platform::XmlDocument document;
        if (!document.load(file, kMaxKmlBytes)) {
            KvUt::SetXmlErrorAsLastError(document, path);
            return 0;
        }
        const XmlNode root = document.documentElement();
        if (!root) {
            platform::setLastError(platform::kErrorFail, path + L": the document has no element");
            return 0;
        }
        const int result = readDocument(root);
        if (result != 0) {
            m_record.fromFile = true;
            // A read that succeeded leaves no reason from an earlier one behind.
            platform::setLastError(platform::kErrorSuccess);
        }
        return result;
    } catch (const platform::XmlError& e) {
        platform::setLastError(e.code(), platform::fromUtf8(e.what()));
        return 0;
    }
}

int KvGeoKmlReader::readDocument(const XmlNode& documentElement) {
    try {
        // Every child of the document element is searched, and one that is itself a visible
        // placemark is taken as well: a bare <kml><Placemark>, or a Document after a comment
        // or a NetworkLinkControl, is a valid file.
        int count = 0;
        for (XmlNode child = documentElement.firstChild(); child; child = child.nextSibling()) {
            if (findPlacemark(child, count) && !m_placemark) m_placemark = child;
        }
        if (!m_placemark) {
            platform::setLastError(platform::kErrorFail, L"The file holds no visible placemark.");
            return 0;
        }
        // The notice does not stop the reading: the first visible placemark is used. With silence
        // set, the count has no effect.
        if (count >= 2 && !m_silence) showTaskDialog(L"Mappix.MultipleLocationsFound");
        return parsePlacemark(m_placemark);
    } catch (const platform::XmlError& e) {
        platform::setLastError(e.code(), platform::fromUtf8(e.what()));
        return 0;
    }
}

// The recursion is as deep as the document, which the parser keeps within 256 levels.
bool KvGeoKmlReader::findPlacemark(const XmlNode& node, int& count) {
    if (!node.hasChildNodes()) return false;
    if (isElement(node, L"Placemark")) {
        // Hidden placemarks are counted too.
        ++count;
        bool hidden = false;
        for (XmlNode child = node.firstChild(); child && !hidden; child = child.nextSibling())
            hidden = hidesPlacemark(child);
        if (!hidden) return true;
    }
    bool answer = false;
    for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
        answer = findPlacemark(child, count);
        if (answer && !m_placemark) m_placemark = child;
    }
    return answer;
}

int KvGeoKmlReader::parsePlacemark(const XmlNode& placemark) {
    bool located = false;
    for (XmlNode child = placemark.firstChild(); child; child = child.nextSibling()) {
        if (!isElement(child, L"Point")) continue;
        for (XmlNode item = child.firstChild(); item; item = item.nextSibling()) {
            if (!isElement(item, L"coordinates")) continue;
            // The reason is the thread's last error.
            if (!parseCoordinates(item.text())) return 0;
            located = true;
        }
    }
    // A placemark that is only an outline or a path gives no place: reading it as one would
    // put the drawing at 0 degrees latitude and longitude without a word.
    if (!located) {
        platform::setLastError(platform::kErrorFail, L"The placemark has no point with coordinates.");
        return 0;
    }
    return 1;
}

// "longitude,latitude[,elevation]": a run of commas parts two numbers, and the end of the
// text gives one last, empty, part. The record changes only when the whole text is a place on
// the earth: a longitude past 180 or a latitude past 90 is a broken file, not a place.
bool KvGeoKmlReader::parseCoordinates(const std::wstring& text) {
    double values[3] = {0, 0, 0};
    size_t pos = 0;
    for (int index = 0; index <= 2; ++index) {
        std::wstring token;
        if (pos < text.size()) {
            const size_t comma = text.find(L',', pos);
            token = text.substr(pos, comma == std::wstring::npos ? std::wstring::npos : comma - pos);
            pos = comma == std::wstring::npos ? text.size() : text.find_first_not_of(L',', comma);
            if (pos == std::wstring::npos) pos = text.size();
        }
        double value = 0;
        const bool converted = kvdbDisToF(token.c_str(), 2, &value) == RTNORM;
        if (!converted && isNonFiniteNumber(token))
            return fail(platform::kErrorFail, L"The coordinates hold a number that is not finite: " + text);
        if (index < 2 && !converted) return fail(platform::kErrorFail, L"The coordinates are not numbers: " + text);
        values[index] = converted ? value : 0;
        if (token.empty()) break;
    }
    if (!isGeographicPoint(values[1], values[0]) || !isFiniteElevation(values[2]))
        return fail(platform::kErrorFail,
                    L"The coordinates are not a place on the earth (longitude -180 to 180, latitude -90 to 90): " +
                        text);
    m_record.setSignedLongitude(values[0]);
    m_record.setSignedLatitude(values[1]);
    m_record.elevation = values[2];
    return true;
}

bool KvGeoKmlReader::extractKmz(const std::string& archivePath, KvGeoPrivateTempFile& kml) {
    const std::wstring name = platform::pathFromBytes(archivePath);
    // The archive is read through a copy of its own, so nothing beside it is ever touched.
    // Only a regular file (links followed) of at most kMaxKmzBytes is copied, and no more of it
    // than its size: a file of the system's (/proc) says 0 and reads on without end.
    uint32_t code = platform::kErrorSuccess;
    const int in = platform::openLocalFile(archivePath, &code);
    if (in < 0) return fail(code, name + L": not a local file that can be read");
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return fail(platform::errorFromErrno(errno), name + L": the archive cannot be read");
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxKmzBytes) {
        ::close(in);
        return fail(platform::kErrorFileTooLarge, name + L": the archive is larger than " +
                                                      std::to_wstring(kMaxKmzBytes >> 20) + L" MiB");
    }
    const size_t size = static_cast<size_t>(st.st_size);
    KvGeoPrivateTempFile copy;
    bool copied = copy.create("mappix-kmz-");
    bool longer = false;
    size_t total = 0;
    char buffer[64 * 1024];
    while (copied) {
        // One byte more than the size tells a file that is longer than it says.
        const size_t want = size - total + 1 < sizeof buffer ? size - total + 1 : sizeof buffer;
        const ssize_t n = ::read(in, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        total += static_cast<size_t>(n);
        if (total > size) {
            longer = true;
            break;
        }
        copied = copy.write(buffer, static_cast<size_t>(n));
    }
    ::close(in);
    if (longer)
        return fail(platform::kErrorInvalidArgument,
                    name + L": not an ordinary file (it reads longer than its size of " + std::to_wstring(size) +
                        L" bytes)");
    if (!copied || !copy.close()) return fail(platform::kErrorFail, name + L": the archive could not be copied");

    std::vector<char> bytes;
    if (!extractDocKml(copy.path(), bytes)) {
        platform::setLastError(platform::lastError(), name + L": " + platform::lastErrorText());
        return false;
    }
    if (!kml.create("mappix-kml-") || !kml.write(bytes.data(), bytes.size()) || !kml.close())
        return fail(platform::kErrorFail, name + L": the archive's KML could not be written");
    return true;
}

bool KvGeoKmlReader::extractDocKml(const std::string& archivePath, std::vector<char>& bytes) {
    bytes.clear();
    Archive archive;
    archive.file = unzOpen64(archivePath.c_str());
    if (!archive.file) return fail(platform::kErrorFail, L"not a ZIP archive");
    // 2: without regard to case. Only the archive's root is looked at.
    if (unzLocateFile(archive.file, kArchiveEntry, 2) != UNZ_OK) return fail(platform::kErrorFail, L"no doc.kml");
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive.file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(platform::kErrorFail, L"doc.kml cannot be read");
    // In the ZIP format bit 0 of the flags marks an encrypted entry.
    if (info.flag & 1) return fail(platform::kErrorAccessDenied, L"doc.kml is encrypted");
    // The size the archive claims is only believed as far as the cap; what arrives is
    // counted, chunk by chunk.
    if (info.uncompressed_size > kMaxKmlBytes) return fail(platform::kErrorFileTooLarge, L"doc.kml is too large");
    const size_t claimed = static_cast<size_t>(info.uncompressed_size);
    if (unzOpenCurrentFile(archive.file) != UNZ_OK) return fail(platform::kErrorFail, L"doc.kml cannot be opened");
    archive.entryOpen = true;
    constexpr size_t kChunk = 64 * 1024;
    uLong crc = crc32(0L, Z_NULL, 0);
    // For a claim of 200000 bytes, full reads ask for 65536 three times and then for 3393, one
    // more than the 3392 left. Once all have arrived, want is 1 and a read of 0 bytes ends the
    // loop; a want of 0 would look like the end without testing it.
    for (;;) {
        // One byte more than is left tells an entry longer than it claims.
        const size_t want = claimed - bytes.size() + 1 < kChunk ? claimed - bytes.size() + 1 : kChunk;
        const size_t had = bytes.size();
        bytes.resize(had + want);
        const int n = unzReadCurrentFile(archive.file, bytes.data() + had, static_cast<unsigned>(want));
        if (n < 0) {
            bytes.clear();
            return fail(platform::kErrorReadFault, L"doc.kml is damaged");
        }
        bytes.resize(had + static_cast<size_t>(n));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + had), static_cast<uInt>(n));
        if (bytes.size() > claimed) {
            bytes.clear();
            return fail(platform::kErrorReadFault, L"doc.kml is longer than the archive says");
        }
        if (n == 0) break;
    }
    // Cleared first, so that the destructor does not close the entry a second time.
    archive.entryOpen = false;
    const int closed = unzCloseCurrentFile(archive.file);
    if (bytes.size() != claimed) {
        bytes.clear();
        return fail(platform::kErrorReadFault, L"doc.kml is short");
    }
    // minizip reports a checksum mismatch when the entry is closed; the sum counted here is
    // compared as well.
    if (closed != UNZ_OK || crc != info.crc) {
        bytes.clear();
        return fail(platform::kErrorReadFault, L"doc.kml does not match its checksum");
    }
    return true;
}

extern "C" MAPPIX_EXPORT int getGeoLocationFromFile(const KvString& path, KvGePoint3d& point) {
    const size_t slash = path.find_last_of(L'/');
    const size_t dot = path.rfind(L'.');
    const KvString extension = dot == KvString::npos || (slash != KvString::npos && dot < slash) ? L"" : path.substr(dot);
    int kind;
    if (platform::sameTextNoCase(extension, L".kmz")) {
        kind = kKindKmz;
    } else if (platform::sameTextNoCase(extension, L".kml")) {
        kind = 0;
    } else {
        return 360;
    }
    KvGeoKmlReader reader(true);
    if (reader.load(path, kind) != 1) return 2;
    point = KvGePoint3d(reader.record().signedLongitude(), reader.record().signedLatitude(), 0);
    return 0;
}
