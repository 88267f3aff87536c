/*
 * Parses XML from memory with libxml2 and hands the tree out through XmlNode. loadMemory replaces
 * some of the parser's callbacks, so that a document type declaration or too many elements and
 * attributes stop the parse; the callbacks leave their findings in a ParseWatch, reached through a
 * thread-local pointer. Afterwards the findings become the parse error, or the tree loses its
 * blank text nodes and goes into a shared XmlDocumentData. load only reads a file's bytes and
 * passes them on. Nodes share the data, so they may outlive the document object.
 */
#include "platform/xml_dom.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "platform/last_error.h"
#include "platform/local_file.h"
#include "platform/utf8.h"

namespace platform {

// Owns the libxml2 tree, which is freed when the last document or node that shares it is gone. The
// node pointers in XmlNode are valid only as long as this lives.
struct XmlDocumentData {
    xmlDocPtr doc = nullptr;
    ~XmlDocumentData() { xmlFreeDoc(doc); }
};

namespace {

// What the parser's callbacks found during one parse on this thread.
struct ParseWatch {
    xmlParserCtxtPtr ctxt = nullptr;
    // The library's own handler, which builds the tree; countElement passes accepted elements on
    // to it.
    startElementNsSAX2Func startElement = nullptr;
    size_t nodes = 0;
    size_t nodeLimit = 0;
    bool doctype = false;
    bool tooManyNodes = false;
    int line = 0;
    int column = 0;
    // The first error: what follows it is mostly its echo.
    bool failed = false;
    std::string message;
    int errorLine = 0;
    int errorColumn = 0;
};
// Set only around the parse in loadMemory. The callbacks reach their state this way because some
// errors are reported without a parser context; with null here they record nothing.
thread_local ParseWatch* t_watch = nullptr;

// Serves both subset callbacks; a second call is ignored, so the first position is kept.
void refuseDoctype(void*, const xmlChar*, const xmlChar*, const xmlChar*) {
    ParseWatch* w = t_watch;
    if (!w || w->doctype) return;
    w->doctype = true;
    // Read before the parser is stopped, while its input still stands at the declaration.
    w->line = xmlSAX2GetLineNumber(w->ctxt);
    w->column = xmlSAX2GetColumnNumber(w->ctxt);
    // Stopped here, before the internal subset: none of its declarations is ever read.
    xmlStopParser(w->ctxt);
}

void countElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI, int nb_namespaces,
                  const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    ParseWatch* w = t_watch;
    if (w) {
        // An element with three attributes counts as 4; text and comments are not counted. The
        // test comes before the library builds the nodes, so the element that crosses the limit is
        // not added, while a document of exactly nodeLimit passes.
        w->nodes += 1 + static_cast<size_t>(nb_attributes > 0 ? nb_attributes : 0);
        if (w->nodes > w->nodeLimit) {
            w->tooManyNodes = true;
            xmlStopParser(w->ctxt);
            return;
        }
        if (w->startElement)
            w->startElement(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                            attributes);
    }
}

// No external entity is ever opened, whatever asks for one.
xmlParserInputPtr noExternalEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
// Only the five predefined entities exist.
xmlEntityPtr predefinedEntityOnly(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
xmlEntityPtr noParameterEntity(void*, const xmlChar*) { return nullptr; }
// Errors are kept, not printed.
void keepFirstError(void*, xmlErrorPtr error) {
    ParseWatch* w = t_watch;
    // Warnings are passed over, so they cannot take the place of the first real error.
    if (!w || w->failed || !error || error->level < XML_ERR_ERROR) return;
    w->failed = true;
    w->message = error->message ? error->message : "";
    w->errorLine = error->line;
    // libxml2 reports the column of a parse error in int2.
    w->errorColumn = error->int2;
}

void initLibrary() {
    // Threads that load their first document at the same moment wait here until one of them has
    // initialised the library.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::wstring trimmed(const xmlChar* text) {
    if (!text) return {};
    std::string_view s(reinterpret_cast<const char*>(text));
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return fromUtf8(s.substr(b, e - b + 1));
}

bool whitespaceOnly(const xmlChar* text) {
    if (!text) return true;
    for (const xmlChar* p = text; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// Removes the text nodes that hold only whitespace (indentation between elements), walking
// the tree in document order without recursion.
void dropBlankText(xmlNodePtr root) {
    xmlNodePtr node = root;
    for (;;) {
        // Nodes of other types are taken as leaves. The children of an entity reference belong to
        // the entity's declaration, not to this tree.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // A leaf: on to the next node, climbing out of the elements that are done.
        for (;;) {
            // Ends the walk when the climb is back at the root, or at once when the root has no
            // children. The root's own siblings are not visited.
            if (node == root) return;
            // Both links are read before the node may be freed below.
            xmlNodePtr next = node->next;
            xmlNodePtr parent = node->parent;
            if (node->type == XML_TEXT_NODE && whitespaceOnly(node->content)) {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
            if (next) {
                node = next;
                break;
            }
            // The children of this parent are done. The inner loop goes on from it to its next
            // sibling, without entering it again.
            node = parent;
        }
    }
}

std::wstring errorText(std::string m) {
    // The parser's messages end in a newline, which is cut below.
    if (m.empty()) return L"The document could not be read.";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return fromUtf8(m);
}

}  // namespace

// ---- nodes ----

void* XmlNode::require() const {
    // The operations on a node get their pointer here, so a null node raises an error instead of
    // being dereferenced.
    if (!m_node) throw XmlError(kErrorPointer, "operation on a null XML node");
    return m_node;
}

XmlNodeType XmlNode::type() const {
    switch (static_cast<xmlNodePtr>(require())->type) {
        case XML_ELEMENT_NODE: return XmlNodeType::kElement;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: return XmlNodeType::kText;
        case XML_COMMENT_NODE: return XmlNodeType::kComment;
        case XML_PI_NODE: return XmlNodeType::kProcessingInstruction;
        default: return XmlNodeType::kOther;
    }
}

std::wstring XmlNode::name() const {
    const xmlNodePtr n = static_cast<xmlNodePtr>(require());
    switch (n->type) {
        case XML_TEXT_NODE: return L"#text";
        case XML_CDATA_SECTION_NODE: return L"#cdata-section";
        case XML_COMMENT_NODE: return L"#comment";
        default: break;
    }
    if (!n->name) return {};
    std::string_view name(reinterpret_cast<const char*>(n->name));
    // A prefix whose namespace was never declared stays in the parser's name.
    if (n->type == XML_ELEMENT_NODE) {
        // kml:Point becomes Point.
        const size_t colon = name.rfind(':');
        if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    }
    return fromUtf8(name);
}

std::wstring XmlNode::text() const {
    const xmlNodePtr n = static_cast<xmlNodePtr>(require());
    // The library allocates this copy, so it is given back with xmlFree. It can be null, which
    // trimmed turns into empty text.
    xmlChar* content = xmlNodeGetContent(n);
    std::wstring t = trimmed(content);
    xmlFree(content);
    return t;
}

bool XmlNode::hasChildNodes() const { return static_cast<xmlNodePtr>(require())->children != nullptr; }

XmlNode XmlNode::firstChild() const {
    xmlNodePtr child = static_cast<xmlNodePtr>(require())->children;
    // The new node shares m_doc and so keeps the tree alive on its own.
    return child ? XmlNode(m_doc, child) : XmlNode();
}

XmlNode XmlNode::nextSibling() const {
    // The root element can have siblings too, such as a comment that follows it.
    xmlNodePtr next = static_cast<xmlNodePtr>(require())->next;
    return next ? XmlNode(m_doc, next) : XmlNode();
}

// ---- documents ----

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

bool XmlDocument::load(const std::string& path, size_t maxBytes) {
    m_doc.reset();
    m_error = {};
    uint32_t code = kErrorSuccess;
    const int fd = openLocalFile(path, &code);
    if (fd < 0) {
        m_error.code = code;
        // openLocalFile gives this code for an empty path, a URL and anything that is not a
        // regular file, so one message covers them.
        m_error.reason = code == kErrorInvalidArgument ? L"Not a local file." : L"The file cannot be opened.";
        return false;
    }
    std::vector<char> bytes;
    code = readLocalFile(fd, maxBytes, bytes);
    ::close(fd);
    if (code != kErrorSuccess) {
        m_error.code = code;
        m_error.reason = code == kErrorFileTooLarge ? L"The file is too large." : L"The file cannot be read.";
        return false;
    }
    return loadMemory(bytes.data(), bytes.size());
}

bool XmlDocument::loadMemory(const void* bytes, size_t size) {
    m_doc.reset();
    m_error = {};
    // The parser takes the size as an int; a larger one would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        m_error = {kErrorFileTooLarge, L"The document is too large.", 0, 0};
        return false;
    }
    initLibrary();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw XmlError(kErrorOutOfMemory, "no XML parser");
    // The callback table belongs to this context, so other parses are not affected.
    ctxt->sax->internalSubset = refuseDoctype;
    ctxt->sax->externalSubset = refuseDoctype;
    ctxt->sax->resolveEntity = noExternalEntity;
    ctxt->sax->getEntity = predefinedEntityOnly;
    ctxt->sax->getParameterEntity = noParameterEntity;
    ctxt->sax->serror = keepFirstError;

    ParseWatch watch;
    watch.ctxt = ctxt;
    // Saved before countElement takes its place; without it no element would enter the tree.
    watch.startElement = ctxt->sax->startElementNs;
    watch.nodeLimit = m_nodeLimit;
    ctxt->sax->startElementNs = countElement;
    t_watch = &watch;
    // The encoding converters complain without a parser context, through the thread's
    // handler, which prints to standard error: they are kept here as well, as the first error.
    const xmlStructuredErrorFunc savedHandler = xmlStructuredError;
    void* const savedContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, keepFirstError);
    static const char kEmpty[] = "";
    // With size 0 the pointer may be null, as an empty vector's data can be, so the parser gets a
    // static buffer instead.
    const char* text = size ? static_cast<const char*>(bytes) : kEmpty;
    // No network, no entity substitution (XML_PARSE_NOENT stays off), no DTD loading or
    // validation; CDATA sections read as text.
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text, static_cast<int>(size), nullptr, nullptr, options);
    // Other code on this thread may use libxml2 with a handler of its own, which is put back here.
    xmlSetStructuredErrorFunc(savedContext, savedHandler);
    // watch lives on this stack frame, so the pointer must not outlast the call.
    t_watch = nullptr;

    // A stopped parse can also look like a malformed document, so the two refusals are tested
    // before the general failure.
    if (watch.doctype || (doc && (doc->intSubset || doc->extSubset))) {
        m_error = {kXmlErrorDtdProhibited, L"A document type declaration (DOCTYPE) is not allowed.", watch.line,
                   watch.column};
    } else if (watch.tooManyNodes) {
        m_error = {kErrorOutOfMemory, L"The document has too many elements.", xmlSAX2GetLineNumber(ctxt), 0};
    } else if (!doc || !ctxt->wellFormed) {
        if (watch.failed) {
            m_error = {kXmlErrorNotWellFormed, errorText(watch.message), watch.errorLine, watch.errorColumn};
        } else {
            // Used when keepFirstError recorded nothing; without an error here either, the place
            // stays 0 and errorText supplies a general reason.
            const xmlError* e = xmlCtxtGetLastError(ctxt);
            m_error = {kXmlErrorNotWellFormed, errorText(e && e->message ? e->message : ""), e ? e->line : 0,
                       e ? e->int2 : 0};
        }
    }
    // Freed only now, because the positions and the last error above are read from it. The tree is
    // not freed with it.
    xmlFreeParserCtxt(ctxt);
    if (m_error.code != kErrorSuccess) {
        // doc may be null here, which xmlFreeDoc accepts.
        xmlFreeDoc(doc);
        return false;
    }
    // Done before a node is handed out, since an XmlNode to a removed text node would point to
    // freed memory.
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) dropBlankText(root);
    m_doc = std::make_shared<XmlDocumentData>();
    m_doc->doc = doc;
    return true;
}

XmlNode XmlDocument::documentElement() const {
    if (!m_doc) return {};
    xmlNodePtr root = xmlDocGetRootElement(m_doc->doc);
    return root ? XmlNode(m_doc, root) : XmlNode();
}

}  // namespace platform
