// A corporate proxy script of the usual shape, for the PAC evaluation benchmark: plain names and
// internal domains go direct, internal networks go direct, some sites take a special proxy, the rest
// is balanced over two proxies with a direct fallback.
var internalDomains = [
  ".eng.corp.example",
  ".sales.corp.example",
  ".hr.corp.example",
  ".it.corp.example",
  ".ops.corp.example",
  ".labs.corp.example",
  ".build.corp.example",
  ".qa.corp.example",
  ".mail.corp.example",
  ".wiki.corp.example",
  ".intra.corp.example",
  ".docs.corp.example",
  ".git.corp.example",
  ".ci.corp.example",
  ".cdn.corp.example",
  ".vpn.corp.example",
  ".files.corp.example",
  ".print.corp.example",
  ".voice.corp.example",
  ".video.corp.example"
];
function isInternalDomain(host) {
  for (var i = 0; i < internalDomains.length; i++) {
    if (dnsDomainIs(host, internalDomains[i])) return true;
  }
  return false;
}
function isInternalNet(ip) {
  if (isInNet(ip, "10.0.0.0", "255.0.0.0")) return true;
  if (isInNet(ip, "172.16.0.0", "255.240.0.0")) return true;
  if (isInNet(ip, "192.168.0.0", "255.255.0.0")) return true;
  if (isInNet(ip, "127.0.0.0", "255.0.0.0")) return true;
  if (isInNet(ip, "100.64.0.0", "255.192.0.0")) return true;
  if (isInNet(ip, "169.254.0.0", "255.255.0.0")) return true;
  return false;
}
function FindProxyForURL(url, host) {
  host = host.toLowerCase();
  if (isPlainHostName(host)) return "DIRECT";
  if (localHostOrDomainIs(host, "localhost.corp.example")) return "DIRECT";
  if (isInternalDomain(host)) return "DIRECT";
  if (shExpMatch(host, "update*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.norvale.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.partner-one.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.partner-two.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.cdn-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.cdn-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.partner-three.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.mirror-a.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.mirror-b.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.video-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.docs-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.mail-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.maps-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.fonts-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "update*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "download*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "telemetry*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "license*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "activation*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "sync*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "signin*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "store*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "news*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(host, "static*.auth-host.example")) return "PROXY vendor-proxy.corp.example:8080; DIRECT";
  if (shExpMatch(url, "*://ads.*")) return "PROXY blackhole.corp.example:9";
  if (shExpMatch(url, "*://tracker.*")) return "PROXY blackhole.corp.example:9";
  if (shExpMatch(url, "*://metrics.*")) return "PROXY blackhole.corp.example:9";
  if (shExpMatch(url, "*://beacon.*")) return "PROXY blackhole.corp.example:9";
  if (shExpMatch(url, "*://pixel.*")) return "PROXY blackhole.corp.example:9";
  if (shExpMatch(url, "https://*/api/*")) return "PROXY secure-proxy.corp.example:8443; DIRECT";
  if (shExpMatch(url, "https://*/download/*")) return "PROXY secure-proxy.corp.example:8443; DIRECT";
  if (shExpMatch(url, "https://*/upload/*")) return "PROXY secure-proxy.corp.example:8443; DIRECT";
  if (shExpMatch(url, "https://*/stream/*")) return "PROXY secure-proxy.corp.example:8443; DIRECT";
  if (shExpMatch(url, "https://*/socket/*")) return "PROXY secure-proxy.corp.example:8443; DIRECT";
  if (/^[0-9.]+$/.test(host) && isInternalNet(host)) return "DIRECT";
  if (dnsDomainLevels(host) > 5) return "PROXY deep-proxy.corp.example:3128";
  if (weekdayRange("SAT", "SUN")) return "PROXY weekend-proxy.corp.example:3128; DIRECT";
  var sum = 0;
  for (var i = 0; i < host.length; i++) sum += host.charCodeAt(i);
  if (sum % 2 == 0) return "PROXY proxy-a.corp.example:3128; PROXY proxy-b.corp.example:3128; DIRECT";
  return "PROXY proxy-b.corp.example:3128; PROXY proxy-a.corp.example:3128; DIRECT";
}
