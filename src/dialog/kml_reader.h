#pragma once
// Reading a location from a file: the longitude, latitude and elevation of the first visible
// placemark of a KML file, or of the KML entry "doc.kml" of a KMZ archive.

#include <cstddef>
#include <string>
#include <vector>

#include "draxel/ge.h"
#include "draxel/host_app.h"
#include "draxel/kv_core.h"
#include "document/location_record.h"
#include "platform/xml_dom.h"
#include "util/module/export.h"

class KvGeoPrivateTempFile;

class KvGeoKmlReader {
public:
    // silence suppresses the notice that the file holds several placemarks.
    explicit KvGeoKmlReader(bool silence);
    KvGeoKmlReader(const KvGeoKmlReader&) = delete;
    KvGeoKmlReader& operator=(const KvGeoKmlReader&) = delete;

    // Lets the user choose a KML or KMZ file and reads it: 1 when a location was read, 0 when
    // the file could not be read (after the notice "Mappix.InvalidKMLFile"), 2 when the user
    // cancelled. The filter chosen, not the file's name, says how the file is read.
    int importWithDialog(KvWindowHandle parent);
    // Reads the file as a KMZ archive for kind 1, as KML for any other kind: 1 read (the
    // thread's last error cleared), 0 not (the reason is the thread's last error,
    // platform/last_error.h). A path carries the bytes of a name that is not UTF-8 as
    // platform::pathFromBytes makes them.
    int load(const KvString& path, int kind);

    const KvGeoLocationRecord& record() const { return m_record; }
    // The placemark read; null until one was found.
    const platform::XmlNode& placemark() const { return m_placemark; }

    // The most bytes of KML the reader takes, from a file or from an archive.
    static constexpr size_t kMaxKmlBytes = 64u << 20;
    // The largest KMZ archive the reader copies; a larger one, or one that is not a regular
    // file, is refused before anything is copied.
    static constexpr size_t kMaxKmzBytes = 256u << 20;

    // The root entry "doc.kml" (its name compared without regard to case) of the archive at
    // that path: false when there is none, it is encrypted, larger than kMaxKmlBytes, short,
    // or does not match its checksum.
    static bool extractDocKml(const std::string& archivePath, std::vector<char>& bytes);

private:
    // Copies the archive into a private temporary file, extracts its "doc.kml" and writes it
    // into a second one, kml; the copy is gone when this returns.
    bool extractKmz(const std::string& archivePath, KvGeoPrivateTempFile& kml);
    int readDocument(const platform::XmlNode& documentElement);
    // Whether the node is a visible placemark; counts every placemark met on the way and
    // takes the first visible one as the reader's placemark.
    bool findPlacemark(const platform::XmlNode& node, int& count);
    int parsePlacemark(const platform::XmlNode& placemark);
    bool parseCoordinates(const std::wstring& text);

    KvGeoLocationRecord m_record;
    platform::XmlNode m_placemark;
    bool m_silence;
};

// Reads the location of a ".kml" or ".kmz" file (the extension in any letter case) into
// point as (longitude, latitude, 0), negative in the west and the south: 0 read, 2 not
// readable or not a place on the earth (point untouched; the reason is the thread's last
// error), 360 any other extension. Shows nothing.
extern "C" MAPPIX_EXPORT int getGeoLocationFromFile(const KvString& path, KvGePoint3d& point);
