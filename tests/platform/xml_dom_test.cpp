// The platform's XML DOM: what a document is made of, and what it refuses to read or reach.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/last_error.h"
#include "platform/utf8.h"
#include "platform/xml_dom.h"

namespace fs = std::filesystem;
using platform::XmlDocument;
using platform::XmlNode;
using platform::XmlNodeType;

namespace {

// Checks the XML DOM through small documents, mostly held in memory, looking at the resulting tree
// or at the parse error and the absence of a root. loadText feeds text straight to the parser,
// while XmlFiles supplies a temporary folder for tests that need real paths. Listener and an
// inotify watch reveal network or file access that a refused document should not have caused.
// collect flattens a tree so that a test can look at all its nodes, and standardErrorOf captures
// what a load prints.
bool loadText(XmlDocument& doc, const std::string& text) { return doc.loadMemory(text.data(), text.size()); }

// A private folder for the files of one test.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xml_dom_XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so pattern holds the real folder
        // name afterwards and dir_ is set only once the folder exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path dir_;
};

// A loopback listener that only counts who connects.
struct Listener {
    int fd = -1;
    // Stays 0 when bind, listen or getsockname fails, which is why a test asserts on it before
    // relying on the listener.
    int port = 0;
    Listener() {
        // Non-blocking, so that accept in connected returns at once when nobody has called.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The zeroed address asks for port 0, which lets the kernel pick a free one; getsockname
        // then reports which it was.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 8) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Takes one waiting connection off the queue and closes it, so a second call reports only a
    // further connection.
    bool connected() const {
        int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
        return c >= 0;
    }
};

// Every node of the tree under (and with) the node, in document order.
void collect(const XmlNode& node, std::vector<XmlNode>& out) {
    // Pushing the node before its children gives document order: <a><b/><c/></a> yields a, b, c.
    // The node passed in must not be null, since firstChild raises on a null one.
    out.push_back(node);
    for (XmlNode c = node.firstChild(); c; c = c.nextSibling()) collect(c, out);
}

}  // namespace

TEST(XmlDom, IndentationIsNoNodeNamesAreLocalAndTextIsTrimmed) {
    XmlDocument doc;
    ASSERT_TRUE(loadText(doc,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                         "  <!-- made by hand -->\n"
                         "  <Document>\n"
                         "    <gx:Tour/>\n"
                         "    <name>\n      Opéra &amp; <![CDATA[Co]]> \t\n    </name>\n"
                         "    <?marker here?>\n"
                         "  </Document>\n"
                         "</kml>\n"))
        << "code " << std::hex << doc.parseError().code;
    const XmlNode root = doc.documentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.name(), L"kml");
    // A line break and two spaces stand before the comment in the source, so getting the comment
    // first shows that the whitespace made no node.
    const XmlNode comment = root.firstChild();
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment.type(), XmlNodeType::kComment);
    EXPECT_EQ(comment.name(), L"#comment");
    // The text of a comment is its own content and not a child node.
    EXPECT_FALSE(comment.hasChildNodes());
    const XmlNode document = comment.nextSibling();
    ASSERT_TRUE(document);
    EXPECT_EQ(document.name(), L"Document");
    // The line break after the closing Document tag makes no sibling either.
    EXPECT_FALSE(document.nextSibling());
    const XmlNode tour = document.firstChild();
    // The source says gx:Tour; name gives the part after the prefix.
    EXPECT_EQ(tour.name(), L"Tour");
    EXPECT_FALSE(tour.hasChildNodes());
    const XmlNode name = tour.nextSibling();
    EXPECT_EQ(name.name(), L"name");
    // The entity and the CDATA section join the surrounding text. Only the outer whitespace is
    // trimmed, and the spaces around the ampersand stay.
    EXPECT_EQ(name.text(), L"Opéra & Co");
    EXPECT_EQ(name.firstChild().type(), XmlNodeType::kText);
    EXPECT_EQ(name.firstChild().name(), L"#text");
    const XmlNode pi = name.nextSibling();
    EXPECT_EQ(pi.type(), XmlNodeType::kProcessingInstruction);
    EXPECT_EQ(pi.name(), L"marker");

    // Walks the whole tree because the checks above look only at selected positions.
    std::vector<XmlNode> all;
    collect(root, all);
    for (const XmlNode& n : all) {
        if (n.type() == XmlNodeType::kText) {
            EXPECT_FALSE(n.text().empty()) << "a whitespace-only text node stayed";
        }
    }

    // A prefix whose namespace was never declared does not hide the name either.
    XmlDocument undeclared;
    ASSERT_TRUE(loadText(undeclared, "<kml:kml><kml:Placemark>x</kml:Placemark></kml:kml>"));
    EXPECT_EQ(undeclared.documentElement().name(), L"kml");
    EXPECT_EQ(undeclared.documentElement().firstChild().name(), L"Placemark");
}

TEST(XmlDom, NullNodesRaiseAndNodesKeepTheirDocument) {
    const XmlNode null;
    EXPECT_TRUE(null.isNull());
    // Each operation runs in its own try block, so one that fails to raise does not hide the
    // others. isNull is the one question a null node answers.
    for (auto op : std::vector<std::function<void()>>{
             [&] { (void)null.name(); }, [&] { (void)null.text(); }, [&] { (void)null.type(); },
             [&] { (void)null.hasChildNodes(); }, [&] { (void)null.firstChild(); }, [&] { (void)null.nextSibling(); }}) {
        try {
            op();
            ADD_FAILURE() << "no error raised";
        } catch (const platform::XmlError& e) {
            EXPECT_EQ(e.code(), platform::kErrorPointer);
        }
    }
    // Declared outside the inner block so that it outlives the document it came from; reading its
    // text afterwards works only if the node keeps the tree alive.
    XmlNode kept;
    {
        XmlDocument doc;
        ASSERT_TRUE(loadText(doc, "<a><b>text</b></a>"));
        kept = doc.documentElement().firstChild();
        // A document that was never loaded has a null root and raises nothing when asked for it.
        EXPECT_FALSE(XmlDocument().documentElement());
    }
    EXPECT_EQ(kept.text(), L"text");
}

TEST(XmlDom, DocumentsThatAreNotWellFormedOrDeclareATypeAreRefused) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t code;
    };
    // 300 balanced levels are well-formed XML, so only a limit on depth can refuse them, and that
    // refusal shares the code for malformed text.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    const Case cases[] = {
        {"empty", "", platform::kXmlErrorNotWellFormed},
        {"blank", "  \n", platform::kXmlErrorNotWellFormed},
        {"unclosed", "<kml><Placemark></kml>", platform::kXmlErrorNotWellFormed},
        {"two roots", "<a/><b/>", platform::kXmlErrorNotWellFormed},
        {"undeclared entity", "<kml>&secret;</kml>", platform::kXmlErrorNotWellFormed},
        {"deeper than the parser goes", deep, platform::kXmlErrorNotWellFormed},
        {"internal entity", "<!DOCTYPE kml [<!ENTITY name \"Sydney\">]><kml>&name;</kml>", platform::kXmlErrorDtdProhibited},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;\">"
         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\"><!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
         "<lolz>&lol4;&lol4;&lol4;&lol4;</lolz>",
         platform::kXmlErrorDtdProhibited},
        {"bare doctype", "<!DOCTYPE kml><kml/>", platform::kXmlErrorDtdProhibited},
        {"external subset", "<!DOCTYPE kml PUBLIC \"-//x//y\" \"kml.dtd\"><kml/>", platform::kXmlErrorDtdProhibited},
    };
    for (const Case& c : cases) {
        // A new document for each case, so no error or tree carries over from the one before.
        XmlDocument doc;
        EXPECT_FALSE(loadText(doc, c.text)) << c.what;
        EXPECT_EQ(doc.parseError().code, c.code) << c.what;
        EXPECT_FALSE(doc.parseError().reason.empty()) << c.what;
        EXPECT_FALSE(doc.documentElement()) << c.what;
    }
    XmlDocument doc;
    // Placemark is still open when </kml> arrives, so the fault is reported on the third line,
    // counting from 1.
    EXPECT_FALSE(loadText(doc, "<kml>\n  <Placemark>\n</kml>"));
    EXPECT_EQ(doc.parseError().line, 3);
    EXPECT_GT(doc.parseError().column, 0);
}

// What the process writes to its standard error while fn runs.
static std::string standardErrorOf(const std::function<void()>& fn) {
    // Empties the buffer first, so that text written earlier does not land in the capture file.
    std::fflush(stderr);
    char name[] = "/tmp/xml_dom_stderr_XXXXXX";
    const int capture = ::mkstemp(name);
    // Keeps a second descriptor for the real standard error, to be put back after fn. Redirecting
    // the descriptor also catches output that bypasses the C++ streams.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    // fn has to return normally, because the steps that restore standard error come after it.
    fn();
    // Pushes buffered output into the file while the descriptor still points there.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(capture);
    // Opened again by name to read from the start, since the capture descriptor stood at the end
    // of what was written.
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ::unlink(name);
    return text;
}

TEST(XmlDom, EncodingFaultsAreTheParseErrorAndNothingIsPrinted) {
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* reason;  // a part of the parse error's reason
    };
    // In the last case 0xE9 opens a three-byte UTF-8 sequence, but the next byte is the < of the
    // closing tag, so decoding fails under the default encoding.
    const Case cases[] = {
        {"Shift_JIS that does not convert",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><kml>\x81\xFF\x80\xA0</kml>", L"input conversion failed"},
        {"EUC-JP that does not convert", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><kml>\x8E\xFF</kml>",
         L"input conversion failed"},
        {"an encoding no one knows", "<?xml version=\"1.0\" encoding=\"x-nowhere\"?><kml/>", L"x-nowhere"},
        {"Latin-1 under no declaration", "<kml>caf\xE9</kml>", L"UTF-8"},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        // Starts as true so that the check below passes only if the load really ran and returned
        // false.
        bool loaded = true;
        const std::string printed = standardErrorOf([&] { loaded = loadText(doc, c.text); });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(doc.parseError().code, platform::kXmlErrorNotWellFormed) << c.what;
        EXPECT_NE(doc.parseError().reason.find(c.reason), std::wstring::npos)
            << c.what << ": " << platform::toUtf8(doc.parseError().reason);
    }
}

TEST_F(XmlFiles, ExternalEntitiesReachNeitherTheFileSystemNorTheNetwork) {
    const std::string secret = write("secret.txt", "TOP-SECRET-CONTENT");
    write("kml.dtd", "<!ENTITY name \"TOP-SECRET-DTD\">");
    Listener listener;
    ASSERT_GT(listener.port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port);
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Added after both files are written, because creating them would itself raise open events.
    ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_OPEN | IN_ACCESS), 0);

    // Tries a general entity by URL and by plain path, an external subset, a parameter entity, two
    // addresses on the listener, and an XInclude, which needs no document type.
    const std::string documents[] = {
        "<!DOCTYPE kml [<!ENTITY s SYSTEM \"file://" + secret + "\">]><kml>&s;</kml>",
        "<!DOCTYPE kml [<!ENTITY s SYSTEM \"" + secret + "\">]><kml><name>&s;</name></kml>",
        "<!DOCTYPE kml SYSTEM \"" + (dir_ / "kml.dtd").string() + "\"><kml>&name;</kml>",
        "<!DOCTYPE kml [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]><kml/>",
        "<!DOCTYPE kml [<!ENTITY n SYSTEM \"" + url + "/entity\">]><kml>&n;</kml>",
        "<!DOCTYPE kml SYSTEM \"" + url + "/kml.dtd\"><kml/>",
        "<kml xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret + "\" parse=\"text\"/></kml>",
    };
    for (const std::string& text : documents) {
        XmlDocument doc;
        const bool loaded = loadText(doc, text);
        // Collects the error text as well as names and contents, so leaked data is found wherever
        // it surfaces.
        std::wstring seen = doc.parseError().reason;
        if (loaded) {
            std::vector<XmlNode> all;
            collect(doc.documentElement(), all);
            for (const XmlNode& n : all) seen += n.name() + n.text();
        }
        EXPECT_EQ(seen.find(L"TOP-SECRET"), std::wstring::npos) << text;
        // The XInclude document declares no type and may load; for it only the absence of the
        // file's content is required.
        if (text.find("DOCTYPE") != std::string::npos) {
            EXPECT_FALSE(loaded) << text;
            EXPECT_EQ(doc.parseError().code, platform::kXmlErrorDtdProhibited) << text;
        }
    }
    // Not opened, not read, not connected to.
    char events[4096];
    // The watch is non-blocking, so with no event queued read returns -1.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file of the folder was opened";
    ::close(watch);
    EXPECT_FALSE(listener.connected());
}

TEST_F(XmlFiles, OnlyRegularLocalFilesWithinTheLimitAreRead) {
    const std::string good = write("good.kml", "<kml><name>x</name></kml>");
    XmlDocument doc;
    ASSERT_TRUE(doc.load(good));
    EXPECT_EQ(doc.documentElement().firstChild().text(), L"x");

    Listener listener;
    // Opening a pipe for reading normally blocks until a writer appears, so a load that simply
    // opened it would hang the test.
    const std::string fifo = (dir_ / "pipe.kml").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t code;
    };
    // The last two cases differ in what is missing: a file in an existing folder, or a path that
    // runs through a regular file as if it were a folder.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(listener.port) + "/doc.kml", platform::kErrorInvalidArgument},
        {"file://" + good, platform::kErrorInvalidArgument},
        {"file:" + good, platform::kErrorInvalidArgument},
        {"", platform::kErrorInvalidArgument},
        {dir_.string(), platform::kErrorInvalidArgument},
        {fifo, platform::kErrorInvalidArgument},  // not waited on
        {"/dev/zero", platform::kErrorInvalidArgument},
        {(dir_ / "missing.kml").string(), platform::kErrorFileNotFound},
        {(dir_ / "good.kml" / "x").string(), platform::kErrorPathNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(doc.load(c.path)) << c.path;
        EXPECT_EQ(doc.parseError().code, c.code) << c.path;
        // The same document loaded good.kml before the loop, so a failed load also has to drop the
        // earlier tree.
        EXPECT_FALSE(doc.documentElement()) << c.path;
    }
    EXPECT_FALSE(listener.connected());

    // The limit is in bytes of the file.
    EXPECT_TRUE(doc.load(good, 25));
    // The file is 5 + 6 + 1 + 7 + 6 = 25 bytes, so a limit equal to the size passes and one byte
    // less refuses.
    EXPECT_FALSE(doc.load(good, 24));
    EXPECT_EQ(doc.parseError().code, platform::kErrorFileTooLarge);
}

TEST(XmlDom, DocumentsOfMoreNodesThanTheLimitAreRefused) {
    XmlDocument doc;
    // Attributes count as nodes too. The first text has 4 elements and 2 attributes, exactly 6;
    // one more element makes 7 and is refused. The limit is set once and holds for both loads.
    doc.setNodeLimit(6);
    EXPECT_TRUE(loadText(doc, "<a><b/><b/><b c=\"1\" d=\"2\"/></a>"));
    EXPECT_FALSE(loadText(doc, "<a><b/><b/><b/><b c=\"1\" d=\"2\"/></a>"));
    EXPECT_EQ(doc.parseError().code, platform::kErrorOutOfMemory);
    EXPECT_FALSE(doc.documentElement());
}
