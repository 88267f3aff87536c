#pragma once
// The libcurl options that every transfer of the tile engine shares, blocking request and
// transfer pool alike, so that neither can drift from the other on what keeps it safe.

#include <curl/curl.h>

#include "tiles/net/proxy_cache.h"

// http and https only (redirects included); TLS peers and host names verified, a TLS proxy's
// too, against the CertificateAuthorityBundle setting when it names one; no signals (workers
// must not get them); and no proxy but the one the caller sets. False when an option did not
// take: the handle must not be used then.
bool applyTransferSafety(CURL* curl);

// Through this proxy, SOCKS or HTTP as the system named it, with every method a proxy may ask.
void applyProxy(CURL* curl, const ProxyAddress& proxy);
// The library keeps copies of its own; ours are wiped.
void applyProxyCredentials(CURL* curl, const ProxyCredentials& credentials);
// Straight to the server, whatever the environment's proxy variables say.
void applyDirect(CURL* curl);
