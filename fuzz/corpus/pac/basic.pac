function FindProxyForURL(url, host) {
  if (isPlainHostName(host) || dnsDomainIs(host, ".corp")) return "DIRECT";
  if (isInNet(dnsResolve(host), "10.0.0.0", "255.0.0.0")) return "DIRECT";
  if (shExpMatch(url, "https://*")) return "PROXY secure:8443; DIRECT";
  return "PROXY proxy:3128; PROXY backup:3128; DIRECT";
}
