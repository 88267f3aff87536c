// The system's proxy for a URL, through Qt's network module: on Linux it answers from the
// desktop's proxy settings and the *_proxy environment variables (through libproxy when Qt was
// built with it). The query needs no QCoreApplication: it starts no event loop and touches no
// application object, so nothing here makes one.

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QString>
#include <QUrl>

#include "tiles/proxy_cache.h"

KvArray<ProxyAddress> getSystemProxies(const KvString& url) {
    KvArray<ProxyAddress> out;
    const QUrl qurl(QString::fromStdWString(url));
    const QList<QNetworkProxy> answer =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(qurl, QNetworkProxyQuery::UrlRequest));
    for (const QNetworkProxy& proxy : answer) {
        ProxyKind kind;
        switch (proxy.type()) {
            case QNetworkProxy::Socks5Proxy:
                kind = ProxyKind::kSocks5;
                break;
            case QNetworkProxy::HttpProxy:
            case QNetworkProxy::HttpCachingProxy:
                kind = ProxyKind::kHttp;
                break;
            default:  // no proxy, the default marker, FTP caching
                continue;
        }
        if (proxy.hostName().isEmpty()) continue;
        out.push_back({proxy.hostName().toStdWString(), proxy.port(), kind});
    }
    return out;
}
