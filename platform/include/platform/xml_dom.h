#pragma once
// An XML document object model for documents that come from outside (KML files), in small:
// a document is parsed from memory, never from the network; a document with a document type
// declaration is refused before its declarations are read, so no entity is ever declared,
// loaded or substituted (only the five predefined ones and character references are read).
// Whitespace-only text is not kept as nodes; an element's name is its local name (a prefix
// such as "kml:" is dropped) and its text is trimmed.
//
// Failures of calls raise XmlError with an HRESULT-like code (platform/last_error.h); a
// document that cannot be loaded is not a failed call: load answers false and parseError
// says why.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// Why a document did not load, beyond the codes of platform/last_error.h.
enum : uint32_t {
    kXmlErrorNotWellFormed = 0xC00CE501,
    kXmlErrorDtdProhibited = 0xC00CE502,
};

// The largest file load reads unless told otherwise.
constexpr size_t kXmlDefaultMaxFileBytes = 64u << 20;
// The most elements and attributes a document may have: each becomes a node of some hundred
// bytes, so a tree of short elements would take thirty times the bytes of its text.
constexpr size_t kXmlDefaultMaxNodes = 2000000;

class XmlError : public std::runtime_error {
public:
    XmlError(uint32_t code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    uint32_t code() const { return m_code; }

private:
    uint32_t m_code;
};

struct XmlParseError {
    uint32_t code = 0;  // 0 when the document loaded
    std::wstring reason;
    int line = 0;    // 1-based; 0 when the failure has no place in the text
    int column = 0;  // 1-based; 0 when unknown
};

enum class XmlNodeType { kElement, kText, kComment, kProcessingInstruction, kOther };

struct XmlDocumentData;

// A node of a loaded document. A node keeps its document alive; a default node is null, and
// every operation on a null node raises XmlError with kErrorPointer.
class XmlNode {
public:
    XmlNode() = default;
    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    XmlNodeType type() const;
    // Elements: the local name; text "#text", comments "#comment", processing instructions
    // their target.
    std::wstring name() const;
    // The text of the node and all its descendants, without leading or trailing whitespace.
    std::wstring text() const;
    bool hasChildNodes() const;
    // Null when there is none.
    XmlNode firstChild() const;
    XmlNode nextSibling() const;

private:
    friend class XmlDocument;
    XmlNode(std::shared_ptr<XmlDocumentData> doc, void* node) : m_doc(std::move(doc)), m_node(node) {}
    void* require() const;

    std::shared_ptr<XmlDocumentData> m_doc;
    void* m_node = nullptr;
};

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Reads a regular file of the local file system (platform/local_file.h: a URL, a folder
    // or a device is refused) of at most maxBytes and parses it from memory. True when the
    // document loaded; false with parseError set otherwise (the earlier document is gone).
    bool load(const std::string& path, size_t maxBytes = kXmlDefaultMaxFileBytes);
    bool loadMemory(const void* bytes, size_t size);
    // A document with more elements and attributes fails to load (kErrorOutOfMemory).
    void setNodeLimit(size_t nodes) { m_nodeLimit = nodes; }

    const XmlParseError& parseError() const { return m_error; }
    // The root element; null when no document is loaded.
    XmlNode documentElement() const;

private:
    std::shared_ptr<XmlDocumentData> m_doc;
    XmlParseError m_error;
    size_t m_nodeLimit = kXmlDefaultMaxNodes;
};

}  // namespace platform
