// The system's proxy for a URL, through Qt's network module: on Linux it answers from the
// desktop's proxy settings and the *_proxy environment variables (through libproxy when Qt was
// built with it). The query needs no QCoreApplication: it starts no event loop and touches no
// application object, so nothing here makes one. It lives in the platform library, which stays
// loaded for the life of the process, so Qt is never unloaded with a module.

#include "platform/system_proxy.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QString>
#include <QUrl>

namespace platform {

std::vector<SystemProxyEntry> systemProxiesForUrl(const std::wstring& url) {
    std::vector<SystemProxyEntry> out;
    const QUrl qurl(QString::fromStdWString(url));
    const QList<QNetworkProxy> answer =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(qurl, QNetworkProxyQuery::UrlRequest));
    for (const QNetworkProxy& proxy : answer) {
        ProxyEntryType type;
        switch (proxy.type()) {
            case QNetworkProxy::NoProxy: type = ProxyEntryType::kNoProxy; break;
            case QNetworkProxy::Socks5Proxy: type = ProxyEntryType::kSocks5; break;
            case QNetworkProxy::HttpProxy: type = ProxyEntryType::kHttp; break;
            case QNetworkProxy::HttpCachingProxy: type = ProxyEntryType::kHttpCaching; break;
            case QNetworkProxy::FtpCachingProxy: type = ProxyEntryType::kFtpCaching; break;
            default: type = ProxyEntryType::kDefault; break;
        }
        out.push_back({type, proxy.hostName().toStdWString(), proxy.port()});
    }
    return out;
}

}  // namespace platform
