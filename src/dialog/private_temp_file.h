#pragma once
// A file of this process's own in the temporary folder: made with a fresh name that no other
// file had, readable and writable by this user only, and deleted when the object goes.

#include <string>

class KvGeoPrivateTempFile {
public:
    KvGeoPrivateTempFile() = default;
    ~KvGeoPrivateTempFile();
    KvGeoPrivateTempFile(const KvGeoPrivateTempFile&) = delete;
    KvGeoPrivateTempFile& operator=(const KvGeoPrivateTempFile&) = delete;

    // Makes the file (any earlier one is deleted first), its name beginning with the prefix;
    // false when the temporary folder cannot take it.
    bool create(const char* prefix);
    // Appends the bytes; false when they could not all be written (a full disk).
    bool write(const void* bytes, size_t size);
    // Closes the file for writing; it stays until the object goes. False when closing failed.
    bool close();
    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }

private:
    void remove();

    std::string m_path;
    int m_fd = -1;
};
